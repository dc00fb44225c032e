#!/usr/bin/env python3
"""Writes the small PNG images of the sample skin (sample/images) and sample.zip, the same skin
as a stored ZIP archive. Run it from this folder after changing the sample; the output is
committed."""
import os
import struct
import zipfile
import zlib


def png(width, height, pixel):
    raw = b''.join(b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def background(x, y):
    # A 12 x 12 nine-part panel: a darker one-pixel rim around a light face.
    edge = x in (0, 11) or y in (0, 11)
    return (90, 100, 120, 255) if edge else (230, 234, 240, 255)


def close_button(x, y):
    # Four 12 x 12 state frames: normal, hover, pressed, disabled; a cross in each.
    frame = x // 12
    fx, fy = x % 12, y
    base = [(200, 60, 60), (230, 80, 80), (150, 40, 40), (160, 160, 160)][frame]
    cross = (fx == fy or fx == 11 - fy) and 2 <= fx <= 9
    return (255, 255, 255, 255) if cross else base + (255,)


with open('sample/images/bg.png', 'wb') as f:
    f.write(png(12, 12, background))
with open('sample/images/close.png', 'wb') as f:
    f.write(png(48, 12, close_button))

# The archive: every file of the sample, stored, with "/" separators and the folder names in
# another case than the documents use (archive names compare without case).
with zipfile.ZipFile('sample.zip', 'w', zipfile.ZIP_STORED) as archive:
    for folder, _, names in sorted(os.walk('sample')):
        for name in sorted(names):
            path = os.path.join(folder, name)
            stored = os.path.relpath(path, 'sample').replace(os.sep, '/')
            archive.write(path, stored.replace('images/', 'Images/'))
