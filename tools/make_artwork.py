#!/usr/bin/env python3
"""Draws the launcher's artwork: the 400x300 splash picture and the 32x32 icon, both 24 bits.

    tools/make_artwork.py [OUTPUT_DIR]      (default: src/app/res)

Writes splash.bmp (uncompressed, bottom-up) and lorvane.ico (one 32x32 image with its mask).
The drawing is deterministic: running it again gives the same bytes, so the checked-in files can
be regenerated and compared. Pure Python, no imaging library.
"""

import math
import os
import struct
import sys

SPLASH_W, SPLASH_H = 400, 300
ICON_SIZE = 32


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(edge0, edge1, x):
    t = max(0.0, min(1.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def ridge(x, base, waves):
    return base + sum(a * math.sin(x * f + p) for a, f, p in waves)


# Night sky over layered hills with a low moon; the lowest band stays dark and calm because the
# status line and the progress bar sit on it.
SKY_TOP = (12, 28, 58)
SKY_LOW = (38, 104, 132)
MOON = (250, 236, 196)
HILLS = [
    (ridge, 196, [(14, 0.021, 0.4), (6, 0.057, 1.9)], (28, 78, 96)),
    (ridge, 222, [(11, 0.016, 2.2), (5, 0.049, 0.3)], (20, 58, 74)),
    (ridge, 246, [(8, 0.027, 4.0), (3, 0.083, 1.1)], (13, 38, 52)),
]
STARS = [((i * 97 + 31) % SPLASH_W, (i * 53 + 17) % 150, 0.35 + (i % 5) * 0.13) for i in range(46)]


def splash_pixel(x, y):
    colour = mix(SKY_TOP, SKY_LOW, (y / 230.0) ** 1.3)
    for sx, sy, strength in STARS:
        d = math.hypot(x - sx, y - sy)
        if d < 1.6:
            colour = mix(colour, (235, 240, 255), strength * (1.6 - d) / 1.6)
    d = math.hypot(x - 300, y - 92)
    colour = mix(colour, MOON, 0.28 * math.exp(-((d - 30) / 26.0) ** 2) if d > 30 else 0)
    colour = mix(colour, MOON, 1 - smoothstep(29.0, 30.5, d))
    for shape, base, waves, shade in HILLS:
        top = shape(x, base, waves)
        colour = mix(colour, shade, smoothstep(top - 0.8, top + 0.8, y))
    return colour


def icon_pixel(x, y):
    colour = mix(SKY_TOP, SKY_LOW, y / 31.0)
    colour = mix(colour, MOON, 1 - smoothstep(6.5, 7.5, math.hypot(x - 21, y - 11)))
    top = ridge(x, 23, [(3, 0.22, 0.6)])
    return mix(colour, (20, 58, 74), smoothstep(top - 0.6, top + 0.6, y))


def icon_opaque(x, y):
    """A rounded square: corners of radius 5 are transparent."""
    r = 5
    cx = min(max(x, r), ICON_SIZE - 1 - r)
    cy = min(max(y, r), ICON_SIZE - 1 - r)
    return math.hypot(x - cx, y - cy) <= r + 0.25


def bgr_rows(width, height, pixel):
    """Bottom-up rows of BGR bytes, each padded to a multiple of 4."""
    pad = b"\0" * ((4 - width * 3 % 4) % 4)
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = (int(round(c)) for c in pixel(x, y))
            row += bytes((b, g, r))
        rows.append(bytes(row) + pad)
    return b"".join(rows)


def info_header(width, height, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_size, 2835, 2835, 0, 0)


def write_bmp(path, width, height, pixel):
    pixels = bgr_rows(width, height, pixel)
    header = info_header(width, height, len(pixels))
    with open(path, "wb") as out:
        out.write(struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)))
        out.write(header + pixels)


def write_ico(path):
    pixels = bgr_rows(ICON_SIZE, ICON_SIZE, icon_pixel)
    mask = bytearray()  # 1 bit per pixel, bottom-up, rows padded to 4 bytes; 1 = transparent
    for y in range(ICON_SIZE - 1, -1, -1):
        bits = 0
        for x in range(ICON_SIZE):
            bits = (bits << 1) | (0 if icon_opaque(x, y) else 1)
        mask += struct.pack(">I", bits)
    image = info_header(ICON_SIZE, ICON_SIZE * 2, len(pixels) + len(mask)) + pixels + bytes(mask)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1))
        out.write(struct.pack("<BBBBHHII", ICON_SIZE, ICON_SIZE, 0, 0, 1, 24, len(image), 6 + 16))
        out.write(image)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "app", "res")
    os.makedirs(out_dir, exist_ok=True)
    write_bmp(os.path.join(out_dir, "splash.bmp"), SPLASH_W, SPLASH_H, splash_pixel)
    write_ico(os.path.join(out_dir, "lorvane.ico"))


if __name__ == "__main__":
    main()
