"""Reads a font with fontTools and prints a report, one fact a line.

"ok 1" means fontTools read every table with checksum checking on and found every checksum
right; the facts after it (glyph counts, names, ...) are read without checksum checking, so they
are there for a font with wrong checksums as well. Used by the tests to check what the engine
wrote with a reader nobody here wrote. Run it with Debian's /usr/bin/python3.
"""
import struct
import sys

from fontTools.ttLib import TTFont


def checksums(path):
    # checkChecksums=2 makes fontTools raise on a table whose checksum is wrong; a table's
    # checksum is only checked when its data is read, so read them all.
    font = TTFont(path, checkChecksums=2)
    for tag in font.reader.keys():
        font.reader[tag]


def facts(path):
    font = TTFont(path)
    found = {"tables": sorted(str(tag) for tag in font.reader.keys())}
    with open(path, "rb") as f:
        data = f.read()
    padded = data + b"\0" * (-len(data) % 4)
    total = sum(struct.unpack(">%dL" % (len(padded) // 4), padded)) & 0xFFFFFFFF
    found["file_sum"] = total
    found["file_sum_right"] = total == 0xB1B0AFBA
    if "maxp" in font:
        found["num_glyphs"] = font["maxp"].numGlyphs
    if "loca" in font and "head" in font and "maxp" in font:
        found["loca_glyphs"] = len(font["loca"].locations) - 1
    if "post" in font:
        found["is_fixed_pitch"] = font["post"].isFixedPitch
    if "name" in font:
        found["names"] = [
            [n.platformID, n.platEncID, n.langID, n.nameID, n.string.hex()]
            for n in font["name"].names
        ]
    return found


def main(path):
    report = {"ok": True, "error": None}
    try:
        checksums(path)
    except Exception as error:  # any failure to read is a finding, reported as such
        report["ok"] = False
        report["error"] = "%s: %s" % (type(error).__name__, error)
    try:
        report.update(facts(path))
    except Exception as error:
        report["ok"] = False
        report["error"] = "%s: %s" % (type(error).__name__, error)
    for key, value in report.items():
        if key == "names":
            for name in value:
                print("name", *name)
        elif key == "tables":
            print("tables", *value)
        else:
            print(key, "" if value is None else int(value) if isinstance(value, bool) else value)


if __name__ == "__main__":
    main(sys.argv[1])
