"""Reads a font with fontTools, with checksum checking, and prints a report, one fact a line.

Used by the tests to check what the engine wrote with a reader nobody here wrote.
Run it with Debian's /usr/bin/python3, which has python3-fonttools.
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.sfnt import calcChecksum


def main(path):
    report = {"ok": True, "error": None}
    try:
        # checkChecksums=2 makes fontTools raise on the first table whose checksum is wrong;
        # a table's checksum is only checked when its data is read, so read them all.
        font = TTFont(path, checkChecksums=2, lazy=False)
        for tag in font.reader.keys():
            font.reader[tag]
        report["tables"] = sorted(str(tag) for tag in font.reader.keys())
        with open(path, "rb") as f:
            data = f.read()
        padded = data + b"\0" * (-len(data) % 4)
        total = sum(struct.unpack(">%dL" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        report["file_sum"] = total
        report["file_sum_right"] = total == 0xB1B0AFBA
        report["head_adjustment"] = font["head"].checkSumAdjustment if "head" in font else None
        if "maxp" in font:
            report["num_glyphs"] = font["maxp"].numGlyphs
        if "loca" in font and "head" in font and "maxp" in font:
            report["loca_glyphs"] = len(font["loca"].locations) - 1
        if "post" in font:
            report["is_fixed_pitch"] = font["post"].isFixedPitch
        if "name" in font:
            report["names"] = [
                [n.platformID, n.platEncID, n.langID, n.nameID, n.string.hex()]
                for n in font["name"].names
            ]
    except Exception as error:  # any failure to read is a finding, reported as such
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
