#!/usr/bin/env python3
"""Reads a screenshot of the launcher window (launchctl shot, 8-bit RGB or RGBA PNG) for the
groups demo. Coordinates are relative to the window's top-left corner.

  demo_shot.py tabs SHOT ROW BOTTOM
      The light tab strip in a dark title bar: its widest run of light columns in the row
      ROW (below the strip's top, above its names), the centres of the ink clusters (names and "+") inside it, and the widest run
      of dark pixels in the strip's last row (BOTTOM - 1) inside it (the indicator): "strip L R names C1 C2
      ... indicator A B". A layered window's constant alpha darkens every colour alike, so
      only contrasts are used.
  demo_shot.py cells SHOT LEFT TOP COLUMNS COUNT CELL_W CELL_H ICON TEXT_RGB MISSING_RGB
      The item grid whose first cell's top-left corner is (LEFT, TOP), at 96 DPI (margin 5,
      icon top 11, text top 50): one line per item, "INDEX ICON_INK TEXT MISSING", the pixels
      of the icon square that differ from the cell's background (its pixel at the top
      centre), and the pixels of its text rectangle in the item text colour and in the
      missing text colour.
  demo_shot.py ink SHOT BACKGROUND_RGB L T R B
      Pixels inside the rectangle that differ from the background: "ink N".
  demo_shot.py count SHOT RGB TOLERANCE L T R B
      Pixels inside the rectangle within TOLERANCE of RGB in every channel: "count N".
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG: " + path)
    pos, idat = 8, b""
    width = height = depth = ctype = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or ctype not in (2, 6):
        raise SystemExit("unsupported PNG layout")
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, [[tuple(r[x * bpp:x * bpp + 3]) for x in range(width)] for r in rows]


def rgb(text):
    v = int(text, 16)
    return (v >> 16 & 255, v >> 8 & 255, v & 255)


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def runs(flags):
    out, start = [], None
    for i, f in enumerate(flags + [False]):
        if f and start is None:
            start = i
        elif not f and start is not None:
            out.append((start, i))
            start = None
    return out


def main(argv):
    width, height, px = read_png(argv[1])
    command = argv[0]
    if command == "tabs":
        row, bottom = int(argv[2]), int(argv[3])
        strip = [sum(px[row][x]) > 600 for x in range(width)]
        left, right = max(runs(strip), key=lambda r: r[1] - r[0])
        bar = px[row][left]
        ink = []
        for x in range(left, right):
            column = [px[y][x] for y in range(row + 1, bottom - 4)]
            ink.append(any(sum(p) < sum(bar) - 150 for p in column))
        # Letters of one name lie closer than the two text margins between names.
        clusters, current = [], None
        for a, b in runs(ink):
            if current and a - current[1] < 8:
                current = (current[0], b)
            else:
                if current:
                    clusters.append(current)
                current = (a, b)
        if current:
            clusters.append(current)
        last = bottom - 1
        ind = runs([sum(px[last][x]) < sum(bar) - 200 for x in range(left, right)])
        ind = max(ind, key=lambda r: r[1] - r[0]) if ind else (-1 - left, -1 - left)
        ind = (left + ind[0], left + ind[1])
        names = " ".join(str(left + (a + b) // 2) for a, b in clusters)
        print("strip %d %d names %s indicator %d %d" % (left, right, names, ind[0], ind[1]))
    elif command == "cells":
        left, top, columns, count, cw, ch, icon = map(int, argv[2:9])
        text, missing = rgb(argv[9]), rgb(argv[10])
        for i in range(count):
            x, y = left + (i % columns) * cw, top + (i // columns) * ch
            background = px[y + 2][x + cw // 2]
            ix, iy = x + (cw - icon) // 2, y + 11
            ink = sum(1 for yy in range(iy, iy + icon) for xx in range(ix, ix + icon)
                      if not near(px[yy][xx], background, 2))
            area = [px[yy][xx] for yy in range(y + 50, y + ch - 5) for xx in range(x + 5, x + cw - 5)]
            print("%d %d %d %d" % (i, ink, sum(near(p, text, 0) for p in area),
                                   sum(near(p, missing, 0) for p in area)))
    elif command == "ink":
        background = rgb(argv[2])
        l, t, r, b = map(int, argv[3:7])
        print("ink %d" % sum(1 for y in range(t, b) for x in range(l, r) if not near(px[y][x], background, 2)))
    elif command == "count":
        colour, tolerance = rgb(argv[2]), int(argv[3])
        l, t, r, b = map(int, argv[4:8])
        print("count %d" % sum(1 for y in range(t, b) for x in range(l, r) if near(px[y][x], colour, tolerance)))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
