#!/usr/bin/env python3
"""Turns the XWD screen image that Xvfb keeps with -fbdir into a PNG, cropped to a
rectangle. Standard library only.
  xwd_to_png.py SCREEN.xwd OUT.png [X Y W H]"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version, fmt, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if version != 7 or fmt != 2 or bits_per_pixel != 32:
        sys.exit("unexpected XWD image: version %d, format %d, %d bits per pixel" % (version, fmt, bits_per_pixel))
    offset = header_size + 12 * ncolors
    return data[offset:], width, height, bytes_per_line, byte_order


def main():
    if len(sys.argv) not in (3, 7):
        sys.exit(__doc__)
    pixels, width, height, stride, order = read_xwd(sys.argv[1])
    x, y, w, h = (int(v) for v in sys.argv[3:7]) if len(sys.argv) == 7 else (0, 0, width, height)
    x, y = max(0, x), max(0, y)
    w, h = min(w, width - x), min(h, height - y)
    rows = []
    for row in range(y, y + h):
        start = row * stride + 4 * x
        line = pixels[start:start + 4 * w]
        out = bytearray(b"\0")  # filter: none
        for i in range(0, len(line), 4):
            b, g, r = (line[i], line[i + 1], line[i + 2]) if order == 0 else (line[i + 3], line[i + 2], line[i + 1])
            out += bytes((r, g, b))
        rows.append(bytes(out))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    open(sys.argv[2], "wb").write(png)
    print("%s: %d x %d" % (sys.argv[2], w, h))


if __name__ == "__main__":
    main()
