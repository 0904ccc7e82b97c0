#!/usr/bin/env python3
"""Draws the explorer's icons and its cursor and writes them as .ico/.cur files.

Usage: draw_icons.py OUTDIR

Every picture is a list of simple shapes on a 16-unit square canvas, painted in
order and sampled at each pixel centre, so the same drawing serves every image
size. A 16-colour image maps each colour to the nearest colour of the standard
16-colour palette; a 256-colour image maps it into a palette of those 16, a
6x6x6 colour cube and a grey ramp, which keeps the shading of the gradients.
Standard library only: the build runs this on every machine.
"""
import math
import os
import struct
import sys

# ---------------------------------------------------------------- palettes

VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
PAL256 = (VGA16
          + [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
          + [(8 + 10 * i, 8 + 10 * i, 8 + 10 * i) for i in range(24)])
assert len(PAL256) == 256


def nearest(palette, rgb, cache):
    hit = cache.get(rgb)
    if hit is None:
        r, g, b = rgb
        hit = min(range(len(palette)),
                  key=lambda i: (palette[i][0] - r) ** 2 * 3 + (palette[i][1] - g) ** 2 * 4
                  + (palette[i][2] - b) ** 2 * 2)
        cache[rgb] = hit
    return hit


# ---------------------------------------------------------------- colours

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
SILVER = (192, 192, 192)
NAVY = (0, 0, 128)
BLUE = (0, 0, 255)
TEAL = (0, 128, 128)
CYAN = (0, 255, 255)
GREEN = (0, 128, 0)
LIME = (0, 255, 0)
OLIVE = (128, 128, 0)
YELLOW = (255, 255, 0)
MAROON = (128, 0, 0)
RED = (255, 0, 0)
PURPLE = (128, 0, 128)


def vgrad(top, bottom, y0=0.0, y1=16.0):
    """Vertical gradient between two colours over canvas rows y0..y1."""
    def f(u, v):
        t = min(1.0, max(0.0, (v - y0) / (y1 - y0)))
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
    return f


# ---------------------------------------------------------------- shapes
# Each shape answers colour_at(u, v, line) with a colour or None; `line` is the
# outline width in canvas units for the image being drawn.

def _fill(fill, u, v):
    return fill(u, v) if callable(fill) else fill


class Rect:
    def __init__(self, x0, y0, x1, y1, fill=None, edge=BLACK):
        self.x0, self.y0, self.x1, self.y1, self.fill, self.edge = x0, y0, x1, y1, fill, edge

    def colour_at(self, u, v, line):
        if not (self.x0 <= u < self.x1 and self.y0 <= v < self.y1):
            return None
        if self.edge is not None and (u < self.x0 + line or u >= self.x1 - line
                                      or v < self.y0 + line or v >= self.y1 - line):
            return self.edge
        return _fill(self.fill, u, v) if self.fill is not None else None


class Ellipse:
    def __init__(self, cx, cy, rx, ry, fill=None, edge=BLACK):
        self.cx, self.cy, self.rx, self.ry, self.fill, self.edge = cx, cy, rx, ry, fill, edge

    def colour_at(self, u, v, line):
        d = math.hypot((u - self.cx) / self.rx, (v - self.cy) / self.ry)
        if d > 1.0:
            return None
        if self.edge is not None and d > 1.0 - line / min(self.rx, self.ry):
            return self.edge
        return _fill(self.fill, u, v) if self.fill is not None else None


def _seg_dist(u, v, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(u - ax - t * dx, v - ay - t * dy)


class Poly:
    def __init__(self, points, fill=None, edge=BLACK):
        self.points, self.fill, self.edge = points, fill, edge

    def colour_at(self, u, v, line):
        pts = self.points
        inside = False
        for i in range(len(pts)):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
            if (y0 > v) != (y1 > v) and u < x0 + (v - y0) * (x1 - x0) / (y1 - y0):
                inside = not inside
        if not inside:
            return None
        if self.edge is not None and min(_seg_dist(u, v, pts[i], pts[(i + 1) % len(pts)])
                                         for i in range(len(pts))) < line:
            return self.edge
        return _fill(self.fill, u, v) if self.fill is not None else None


class Line:
    def __init__(self, points, width, colour):
        self.points, self.width, self.colour = points, width, colour

    def colour_at(self, u, v, line):
        half = max(self.width, line) / 2.0
        for a, b in zip(self.points, self.points[1:]):
            if _seg_dist(u, v, a, b) <= half:
                return self.colour
        return None


# ---------------------------------------------------------------- glyphs

def page(paper=WHITE, lines=True):
    """A sheet with a folded top-right corner and, optionally, text lines."""
    shapes = [Poly([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], vgrad(paper, SILVER, 1, 20)),
              Poly([(10, 1), (13, 4), (10, 4)], SILVER)]
    if lines:
        shapes += [Line([(5, y), (11, y)], 0.8, GREY) for y in (6.5, 8.5, 10.5, 12.5)]
    return shapes


def folder(body=YELLOW):
    dark = tuple(c // 2 for c in body)
    return [Poly([(1, 3), (6, 3), (7, 5), (15, 5), (15, 14), (1, 14)], dark),
            Poly([(1, 7), (15, 7), (15, 14), (1, 14)], vgrad(body, dark, 7, 16))]


def window(title=NAVY, x0=1, y0=2, x1=15, y1=14):
    return [Rect(x0, y0, x1, y1, vgrad(WHITE, SILVER, y0, y1)),
            Rect(x0, y0, x1, y0 + 3, vgrad(title, BLUE, y0, y0 + 3)),
            Rect(x1 - 3, y0 + 0.9, x1 - 1.2, y0 + 2.1, SILVER, None)]


def chip(body=GREY, x0=4, y0=4, x1=12, y1=12):
    pins = []
    for k in range(3):
        off = x0 + 1 + k * (x1 - x0 - 2) / 2.5
        pins += [Rect(off, y0 - 2.5, off + 1.2, y0, SILVER, None),
                 Rect(off, y1, off + 1.2, y1 + 2.5, SILVER, None),
                 Rect(x0 - 2.5, off, x0, off + 1.2, SILVER, None),
                 Rect(x1, off, x1 + 2.5, off + 1.2, SILVER, None)]
    return pins + [Rect(x0, y0, x1, y1, vgrad(body, BLACK, y0, y1 + 6)),
                   Ellipse(x0 + 1.8, y0 + 1.8, 0.8, 0.8, WHITE, None)]


def memory(board=GREEN):
    shapes = [Rect(1, 5, 15, 12, vgrad(board, (0, 64, 0), 5, 12))]
    shapes += [Rect(2.5 + 3.2 * k, 6.5, 4.7 + 3.2 * k, 9.5, BLACK, None) for k in range(4)]
    shapes += [Rect(2 + 1.5 * k, 10.5, 2.8 + 1.5 * k, 12, YELLOW, None) for k in range(9)]
    return shapes


def thread(colour=MAROON):
    wave = [(1 + i * 0.5, 8 + 3 * math.sin(i * 0.5 * math.pi / 3.5)) for i in range(29)]
    return [Line(wave, 1.6, colour), Ellipse(2, 8, 1.5, 1.5, colour, None),
            Poly([(12, 5), (15.5, 8.5), (12, 12)], colour, None)]


def heap(colour=(192, 96, 0)):
    shade = vgrad(colour, MAROON)
    return [Rect(1, 10, 8, 14, shade), Rect(8, 10, 15, 14, shade),
            Rect(4.5, 6, 11.5, 10, shade), Rect(6, 2, 13, 6, shade)]


def gear(colour=GREY, cx=8.0, cy=8.0, r=6.5):
    teeth = []
    for k in range(16):
        a = k * math.pi / 8
        rr = r if k % 2 == 0 else r * 0.72
        teeth.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return [Poly(teeth, vgrad(SILVER, colour, cy - r, cy + r)),
            Ellipse(cx, cy, r * 0.3, r * 0.3, WHITE)]


def sheet(header=TEAL):
    shapes = [Rect(1, 2, 15, 14, WHITE), Rect(1, 2, 15, 5, header)]
    shapes += [Line([(1, y), (15, y)], 0.6, GREY) for y in (8, 11)]
    shapes += [Line([(x, 2), (x, 14)], 0.6, GREY) for x in (6, 10.5)]
    return shapes


def tree(colour=GREEN):
    return [Line([(3, 3), (3, 13), (8, 13)], 1.0, GREY), Line([(3, 8), (8, 8)], 1.0, GREY),
            Rect(1, 1, 6, 5, YELLOW), Rect(8, 6, 13, 10, colour), Rect(8, 11, 13, 15, colour)]


def book(cover=MAROON):
    return [Rect(3, 1, 14, 15, vgrad(cover, BLACK, 0, 24)),
            Rect(4, 13, 14, 15, WHITE),
            Line([(6, 1.5), (6, 12.5)], 0.8, BLACK),
            Rect(8, 4, 12.5, 7, YELLOW, None)]


def key(colour=YELLOW):
    return [Line([(6, 10), (14, 2)], 1.6, OLIVE), Line([(11.5, 4.5), (13.5, 6.5)], 1.4, OLIVE),
            Ellipse(4.5, 11.5, 3.5, 3.5, vgrad(colour, OLIVE, 8, 15)),
            Ellipse(4.0, 12.0, 1.0, 1.0, WHITE, None)]


def magnifier(glass=CYAN, cx=6.0, cy=6.0, r=4.5):
    return [Line([(cx + r * 0.7, cy + r * 0.7), (15, 15)], 2.4, MAROON),
            Ellipse(cx, cy, r, r, vgrad(WHITE, glass, cy - r, cy + r))]


def screen(display=BLUE):
    return [Rect(6, 12, 10, 14, GREY), Rect(3, 14, 13, 15.5, GREY),
            Rect(1, 1, 15, 12, SILVER), Rect(2.5, 2.5, 13.5, 10.5, vgrad(CYAN, display, 2, 11), None)]


def cubes(colour=BLUE):
    def cube(x, y, c):
        return [Poly([(x, y + 2), (x + 3, y), (x + 6, y + 2), (x + 3, y + 4)], WHITE),
                Poly([(x, y + 2), (x + 3, y + 4), (x + 3, y + 8), (x, y + 6)], c),
                Poly([(x + 3, y + 4), (x + 6, y + 2), (x + 6, y + 6), (x + 3, y + 8)],
                     tuple(k // 2 for k in c))]
    return cube(5, 0.5, colour) + cube(1.5, 7, RED) + cube(8.5, 7, GREEN)


def arrow(colour=GREEN, inward=True):
    pts = [(1, 6), (8, 6), (8, 3), (14, 8), (8, 13), (8, 10), (1, 10)]
    if not inward:
        pts = [(16 - x, y) for x, y in pts]
    return [Poly(pts, vgrad(LIME, colour, 3, 13) if colour == GREEN else colour)]


def rings(colour=TEAL):
    return [Ellipse(5.5, 8, 4.5, 3.2, None, colour), Ellipse(10.5, 8, 4.5, 3.2, None, colour)]


def no_entry():
    return [Ellipse(8, 8, 7, 7, vgrad(RED, MAROON, 1, 15)),
            Line([(5, 5), (11, 11)], 2.0, WHITE), Line([(11, 5), (5, 11)], 2.0, WHITE)]


def clock():
    return [Ellipse(8, 8, 7, 7, vgrad(WHITE, SILVER, 1, 15)),
            Line([(8, 8), (8, 3.5)], 1.2, BLACK), Line([(8, 8), (11.5, 9.5)], 1.2, BLACK)]


def circle_arrows(colour=GREEN):
    top = [(8 + 5 * math.cos(a / 10 * math.pi), 8 - 5 * math.sin(a / 10 * math.pi)) for a in range(1, 10)]
    bottom = [(16 - x, 16 - y) for x, y in top]
    return [Line(top, 1.8, colour), Poly([(1, 8), (3, 11.5), (5, 8)], colour, None),
            Line(bottom, 1.8, colour), Poly([(15, 8), (13, 4.5), (11, 8)], colour, None)]


def small(shapes, dx, dy, scale=0.5):
    """The same shapes shrunk and moved, as a badge over another glyph."""
    out = []
    for s in shapes:
        t = object.__new__(type(s))
        t.__dict__ = dict(s.__dict__)
        if isinstance(s, Rect):
            t.x0, t.x1 = dx + s.x0 * scale, dx + s.x1 * scale
            t.y0, t.y1 = dy + s.y0 * scale, dy + s.y1 * scale
        elif isinstance(s, Ellipse):
            t.cx, t.cy, t.rx, t.ry = dx + s.cx * scale, dy + s.cy * scale, s.rx * scale, s.ry * scale
        else:
            t.points = [(dx + x * scale, dy + y * scale) for x, y in s.points]
            if isinstance(s, Line):
                t.width = s.width * scale
        if callable(getattr(s, 'fill', None)):
            f = s.fill
            t.fill = lambda u, v, f=f: f((u - dx) / scale, (v - dy) / scale)
        out.append(t)
    return out


def badge(base, over):
    return base + small(over, 7.5, 7.5)


# Icon id -> (drawing, images as (size, bits per pixel)).
SMALL16 = [(16, 4)]
FULL = [(32, 4), (16, 4), (32, 8), (16, 8)]
TWO16C = [(32, 4), (16, 4)]
BIG_ONLY = [(32, 4), (32, 8)]
SMALL_BOTH = [(16, 4), (16, 8)]
APP = [(48, 4), (32, 4), (16, 4), (48, 8), (32, 8), (16, 8), (52, 8)]

ICONS = {
    100: (badge(page(), magnifier()), FULL),               # the explorer itself
    101: (badge(page(), window()), SMALL16),               # executable file
    102: (badge(page(), gear()), SMALL16),                 # dynamic-link library
    103: (badge(page(), chip()), SMALL16),                 # device driver
    104: (book(), SMALL16),                                # type library
    105: (folder(), SMALL16),                              # folder
    106: (window(), SMALL16),                              # 32-bit process
    107: (chip(), SMALL16),                                # 32-bit module
    108: (thread(), SMALL16),                              # thread
    109: (heap(), SMALL16),                                # heap
    110: (memory(), SMALL16),                              # heap block / memory block
    111: (screen(), TWO16C),                               # monitor document
    112: (window(OLIVE), SMALL16),                         # 16-bit task
    113: (chip(OLIVE), SMALL16),                           # 16-bit module
    114: (memory(OLIVE), SMALL16),                         # 16-bit global heap block
    115: (badge(page(lines=False), sheet(MAROON)), SMALL16),  # segment table
    116: (sheet(PURPLE), SMALL16),                         # object table
    117: (tree(), FULL),                                   # explorer document
    118: (arrow(GREEN, True), SMALL16),                    # imports
    119: (arrow(MAROON, False), SMALL16),                  # exports
    120: (sheet(), FULL),                                  # data sheet
    121: (cubes(), FULL),                                  # registry
    122: (gear(BLUE), SMALL16),                            # COM class
    123: (key(), SMALL16),                                 # key to symbols
    124: (badge(page(), cubes()), SMALL16),                # resource table
    125: (page(), SMALL16),                                # names table
    126: (badge(page(lines=False), arrow(BLUE, True)), SMALL16),  # relocations
    127: (badge(page(lines=False), arrow(MAROON, False)), SMALL16),  # entry table
    128: (rings(), SMALL16),                               # links
    129: (badge(page(), circle_arrows(RED)), TWO16C),      # changes
    130: (page(SILVER, lines=False), SMALL16),             # unused entry
    131: (no_entry(), SMALL16),                            # error, not an executable
    132: (badge(screen(), magnifier()), APP),              # application window
    133: (badge(folder(), rings()), SMALL16),              # shared executables
    134: (badge(folder(), gear()), SMALL16),               # system folder
    135: (circle_arrows(), SMALL_BOTH),                    # refresh
    136: (magnifier(), SMALL_BOTH),                        # find
    137: (book(NAVY), SMALL16),                            # help contents
    140: (clock(), FULL),                                  # recent page
    141: (tree(BLUE), BIG_ONLY),                           # sources page
    142: (badge(window(), window(OLIVE)), TWO16C),         # processes and tasks page
}


# ---------------------------------------------------------------- rendering

def render(shapes, size):
    """Rows top to bottom of colours (None = transparent)."""
    unit = 16.0 / size
    line = unit * max(1, round(size / 20))
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            u, v = (px + 0.5) * unit, (py + 0.5) * unit
            colour = None
            for s in shapes:
                c = s.colour_at(u, v, line)
                if c is not None:
                    colour = c
            row.append(colour)
        rows.append(row)
    return rows


def dib(rows, bits, palette):
    """BITMAPINFOHEADER, palette, XOR bits and AND mask of one icon image."""
    size = len(rows)
    cache = {}
    xor_stride = (size * bits + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        idx = [0 if c is None else nearest(palette, c, cache) for c in row]
        line = bytearray(xor_stride)
        for x, i in enumerate(idx):
            if bits == 8:
                line[x] = i
            elif bits == 4:
                line[x // 2] |= i << (4 if x % 2 == 0 else 0)
            else:
                line[x // 8] |= (i & 1) << (7 - x % 8)
        xor += line
        m = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                m[x // 8] |= 0x80 >> (x % 8)
        mask += m
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    return header + pal + bytes(xor) + bytes(mask)


def ico(shapes, images):
    blobs = []
    entries = []
    for size, bits in images:
        palette = VGA16 if bits == 4 else PAL256
        blob = dib(render(shapes, size), bits, palette)
        entries.append((size, bits, blob))
        blobs.append(blob)
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, bits, blob in entries:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 16 if bits == 4 else 0, 0,
                           1, bits, len(blob), offset)
        offset += len(blob)
    return out + b''.join(blobs)


# The cursor is small and monochrome, so it is drawn pixel by pixel: '#' black,
# 'o' white, ' ' transparent. An arrow with a magnifier: the explore pointer.
CURSOR_ART = [
    "#",
    "##",
    "#o#",
    "#oo#",
    "#ooo#",
    "#oooo#",
    "#ooooo#",
    "#oooooo#",
    "#ooooooo#",
    "#oooooooo#",
    "#ooooo#####",
    "#oo#oo#",
    "#o# #oo#",
    "##  #oo#",
    "#    #oo#",
    "     #oo#",
    "      #oo#     #####",
    "      ###    ##ooooo##",
    "            #ooooooooo#",
    "            #ooooooooo#",
    "           #ooooooooooo#",
    "           #ooooooooooo#",
    "           #ooooooooooo#",
    "            #ooooooooo#",
    "            #ooooooooo###",
    "             ##ooooo#####",
    "               #####  ###",
    "                       ###",
    "                        ###",
    "                         ##",
]
CURSOR_HOTSPOT = (0, 0)


def cursor():
    """32x32 monochrome cursor from CURSOR_ART; hot spot at the arrow's tip."""
    colours = {'#': BLACK, 'o': WHITE}
    rows = [[colours.get(line[x]) if x < len(line) else None for x in range(32)]
            for line in CURSOR_ART + [''] * (32 - len(CURSOR_ART))]
    blob = dib(rows, 1, [BLACK, WHITE])
    out = struct.pack('<HHH', 0, 2, 1)
    out += struct.pack('<BBBBHHII', 32, 32, 2, 0, CURSOR_HOTSPOT[0], CURSOR_HOTSPOT[1],
                       len(blob), 6 + 16)
    return out + blob


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: draw_icons.py OUTDIR')
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)

    def write(name, data):
        path = os.path.join(outdir, name)
        tmp = path + '.tmp'
        with open(tmp, 'wb') as f:
            f.write(data)
        os.replace(tmp, path)

    for number, (shapes, images) in sorted(ICONS.items()):
        write('icon_%d.ico' % number, ico(shapes, images))
    write('cursor_200.cur', cursor())


if __name__ == '__main__':
    main()
