#!/usr/bin/python3
"""Turns the dialog driver's screenshots (24-bit bottom-up bitmap files) into PNG files.

    bmp_to_png.py IN.bmp OUT.png

Fails on a picture of one or two colours: a window not yet drawn, or drawn off the screen.
"""
import struct
import sys
import zlib


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        sys.exit(f"{source}: not a bitmap file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24 or width <= 0 or height <= 0:
        sys.exit(f"{source}: {width}x{height}, {bits} bits: not a 24-bit bottom-up bitmap")
    stride = (width * 3 + 3) & ~3
    rows = []
    colours = set()
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        if len(colours) < 3:
            colours.update(bytes(rgb[i:i + 3]) for i in range(0, len(rgb), 3))
        rows.append(b"\0" + bytes(rgb))
    if len(colours) < 3:
        sys.exit(f"{source}: a picture of {len(colours)} colours: the window was not drawn")

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    with open(target, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
