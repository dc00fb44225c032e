#!/usr/bin/env python3
"""Draws the launcher's own pictures: the program icon (res/tovikdock.ico, 16 to 256 pixels) and
the four-state button images of the default skin (skin/images, light and dark). Run it from the
launcher folder after changing a picture; the output is committed."""
import struct
import zlib


def png(width, height, pixel):
    raw = b''.join(b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def icon_pixel(size):
    # A rounded blue tile with three white launcher dots in a row over a white bar.
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        r = 0.18
        cx = min(max(u, r), 1 - r)
        cy = min(max(v, r), 1 - r)
        if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
            return (0, 0, 0, 0)
        for dx in (0.28, 0.5, 0.72):
            if (u - dx) ** 2 + (v - 0.42) ** 2 < 0.085 ** 2:
                return (255, 255, 255, 255)
        if 0.2 < u < 0.8 and 0.64 < v < 0.72:
            return (255, 255, 255, 255)
        return (43, 87, 151, 255)
    return pixel


def bmp_entry(size, pixel):
    # A 32-bit DIB icon image: header, bottom-up BGRA rows, and an all-zero AND mask.
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(b''.join(bytes((p[2], p[1], p[0], p[3])) for p in (pixel(x, y) for x in range(size)))
                    for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + b'\x00' * (mask_row * size)


def icon(path):
    sizes = [16, 20, 24, 32, 40, 48, 64, 256]
    images = [png(s, s, icon_pixel(s)) if s == 256 else bmp_entry(s, icon_pixel(s)) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


# Button faces: normal, hover, pressed, disabled (alpha over the title bar), and the glyph.
LIGHT = {'faces': [(0, 0, 0, 0), (255, 255, 255, 48), (255, 255, 255, 96), (0, 0, 0, 0)],
         'glyph': [(255, 255, 255, 255)] * 3 + [(255, 255, 255, 110)]}
DARK = {'faces': [(0, 0, 0, 0), (255, 255, 255, 28), (255, 255, 255, 60), (0, 0, 0, 0)],
        'glyph': [(224, 224, 224, 255)] * 3 + [(224, 224, 224, 90)]}
FRAME = 36


def button(glyph, theme):
    def pixel(x, y):
        state, fx = x // FRAME, x % FRAME
        return theme['glyph'][state] if glyph(fx, y) else theme['faces'][state]
    return pixel


def menu_glyph(x, y):
    return 11 <= x < 25 and y in (12, 13, 17, 18, 22, 23)


def hide_glyph(x, y):
    return 11 <= x < 25 and y in (17, 18)


icon('res/tovikdock.ico')
for name, glyph in (('menu', menu_glyph), ('hide', hide_glyph)):
    for suffix, theme in (('', LIGHT), ('_dark', DARK)):
        with open('skin/images/%s%s.png' % (name, suffix), 'wb') as f:
            f.write(png(FRAME * 4, FRAME, button(glyph, theme)))
