#!/usr/bin/python3
"""Prints the line coverage of the engine's sources from the gcov counts of a build:

    coverage_report.py BUILD_DIR SOURCE_DIR TITLE [--missing]

One line per source file of the engine (engine/*.cpp and the platform's engine/posix/*.cpp or
engine/win32/*.cpp that the build compiled: lines run, lines, percent) and the total; with --missing, the numbers
of the lines that did not run as well. A line counts once, run
when any instance of it (a template's modes, an inlined copy) ran."""
import json
import os
import subprocess
import sys


def engine_lines(build, source):
    engine = os.path.join(source, "engine") + os.sep
    lines = {}  # source file -> {line number: run}
    for root, _, files in os.walk(build):
        for name in files:
            if not name.endswith(".gcno"):
                continue
            gcno = os.path.join(root, name)
            result = subprocess.run(
                ["gcov", "--json-format", "--stdout", "--object-directory", root, gcno],
                cwd=root, capture_output=True, text=True, check=False)
            # gcov writes one JSON document per object file.
            for document in result.stdout.splitlines():
                if not document.strip():
                    continue
                for entry in json.loads(document)["files"]:
                    path = os.path.normpath(os.path.join(root, entry["file"]))
                    if not path.startswith(engine) or not path.endswith(".cpp"):
                        continue
                    # A build folder keeps the objects of sources since removed: not counted.
                    if not os.path.exists(path):
                        continue
                    file_lines = lines.setdefault(os.path.relpath(path, source), {})
                    for line in entry["lines"]:
                        number = line["line_number"]
                        file_lines[number] = file_lines.get(number, False) or line["count"] > 0
    return lines


def main():
    build, source, title = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    lines = engine_lines(build, source)
    print(f"== Line coverage of engine/*.cpp: {title}")
    total_run = total = 0
    for path in sorted(lines):
        run = sum(lines[path].values())
        count = len(lines[path])
        total_run += run
        total += count
        print(f"  {path:<28} {run:5} of {count:5}  {100.0 * run / count:6.1f}%")
        if "--missing" in sys.argv[4:]:
            missing = [str(n) for n, ran in sorted(lines[path].items()) if not ran]
            if missing:
                print("      not run: " + " ".join(missing))
    if total == 0:
        print("  no coverage counts found (was the build made with TTFREFIT_COVERAGE=ON?)")
        return 1
    print(f"  {'total':<28} {total_run:5} of {total:5}  {100.0 * total_run / total:6.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
