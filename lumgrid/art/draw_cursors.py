#!/usr/bin/env python3
"""Draws the grid's two sizing cursors and writes them as .cur files.

Usage: draw_cursors.py OUTDIR

Each cursor is 32x32 monochrome: black strokes with a one-pixel white outline,
transparent elsewhere. 200 sizes rows (a horizontal bar with arrow heads up and
down, hot spot 9, 7); 201 sizes columns (a vertical bar with arrow heads left and
right, hot spot 11, 9). Standard library only.
"""
import os
import struct
import sys

SIZE = 32


def row_height_strokes():
    black = set()
    for x in range(2, 17):          # the border being dragged: two lines about y = 7
        black.add((x, 6))
        black.add((x, 8))
    for y in range(2, 13):          # the shaft through the hot spot
        black.add((9, y))
    for k in range(1, 4):           # arrow heads pointing up and down
        for x in range(9 - k, 10 + k):
            black.add((x, 1 + k))
            black.add((x, 13 - k))
    return black, (9, 7)


def column_width_strokes():
    black = set()
    for y in range(2, 17):          # two lines about x = 11
        black.add((10, y))
        black.add((12, y))
    for x in range(2, 21):          # the shaft through the hot spot
        black.add((x, 9))
    for k in range(1, 4):           # arrow heads pointing left and right
        for y in range(9 - k, 10 + k):
            black.add((1 + k, y))
            black.add((21 - k, y))
    return black, (11, 9)


def cursor(strokes):
    black, (hx, hy) = strokes
    white = set()
    for (x, y) in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                p = (x + dx, y + dy)
                if p not in black and 0 <= p[0] < SIZE and 0 <= p[1] < SIZE:
                    white.add(p)
    xor_rows, and_rows = [], []
    for y in range(SIZE - 1, -1, -1):   # bottom-up rows
        xo = an = 0
        for x in range(SIZE):
            bit = 1 << (31 - x)
            if (x, y) in white:
                xo |= bit
            elif (x, y) not in black:
                an |= bit                  # transparent
        xor_rows.append(struct.pack('>I', xo))
        and_rows.append(struct.pack('>I', an))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    blob = header + palette + b''.join(xor_rows) + b''.join(and_rows)
    out = struct.pack('<HHH', 0, 2, 1)
    out += struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, hx, hy, len(blob), 6 + 16)
    return out + blob


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: draw_cursors.py OUTDIR')
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, strokes in (('cursor_200.cur', row_height_strokes()), ('cursor_201.cur', column_width_strokes())):
        path = os.path.join(outdir, name)
        with open(path + '.tmp', 'wb') as f:
            f.write(cursor(strokes))
        os.replace(path + '.tmp', path)


if __name__ == '__main__':
    main()
