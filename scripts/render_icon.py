#!/usr/bin/env python3
"""Draw the Vormlift program icon and write it as a Windows .ico file.

The icon is a rounded blue square holding an open white box out of which an
amber arrow points upwards. It is drawn at 256 x 256 pixels with an alpha
channel; every pixel is the average of SUPERSAMPLE x SUPERSAMPLE point samples,
which smooths the edges. The .ico file holds this one image as a
PNG-compressed entry (the form Windows reads since Vista); the same PNG can be
written on its own with --png.

Only the standard library is used, and the output is the same byte for byte on
every run.

Usage: render_icon.py OUTPUT.ico [--png OUTPUT.png]
"""

import argparse
import os
import struct
import sys
import zlib

SIZE = 256          # edge length of the image in pixels
SUPERSAMPLE = 4     # samples per pixel along each axis

# Colours as (red, green, blue).
BACKGROUND_TOP = (0x2E, 0x7C, 0xD6)
BACKGROUND_BOTTOM = (0x17, 0x4A, 0x8C)
BOX = (0xFF, 0xFF, 0xFF)
ARROW = (0xFF, 0xB0, 0x20)

# Geometry in pixel units of the 256 x 256 image; y grows downwards.
PLATE = (8.0, 8.0, 248.0, 248.0)        # rounded square: left, top, right, bottom
PLATE_RADIUS = 52.0
BOX_OUTER = (56.0, 132.0, 200.0, 212.0)  # open box: outer outline
BOX_OUTER_RADIUS = 18.0
BOX_INNER = (74.0, 110.0, 182.0, 194.0)  # cut-out that leaves the walls and the floor
BOX_INNER_RADIUS = 6.0
SHAFT = (110.0, 98.0, 146.0, 178.0)      # arrow shaft
SHAFT_RADIUS = 6.0
HEAD = ((128.0, 36.0), (184.0, 104.0), (72.0, 104.0))  # arrow head, clockwise


def inside_rounded_rect(x, y, rect, radius):
    """True when the point lies inside the rectangle with rounded corners."""
    left, top, right, bottom = rect
    if x < left or x > right or y < top or y > bottom:
        return False
    # Distance of the point from the inner rectangle that the corner circles
    # are centred on; inside that band the point is always covered.
    dx = max(left + radius - x, 0.0, x - (right - radius))
    dy = max(top + radius - y, 0.0, y - (bottom - radius))
    return dx * dx + dy * dy <= radius * radius


def inside_triangle(x, y, triangle):
    """True when the point lies inside the triangle (either winding)."""
    (ax, ay), (bx, by), (cx, cy) = triangle
    d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
    d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
    d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def background_colour(y):
    """Vertical gradient of the plate, from top to bottom."""
    t = (y - PLATE[1]) / (PLATE[3] - PLATE[1])
    t = min(max(t, 0.0), 1.0)
    return tuple(top + (bottom - top) * t
                 for top, bottom in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM))


def sample(x, y):
    """Colour of the topmost shape at one point, or None where nothing is drawn."""
    if inside_triangle(x, y, HEAD) or inside_rounded_rect(x, y, SHAFT, SHAFT_RADIUS):
        return ARROW
    if (inside_rounded_rect(x, y, BOX_OUTER, BOX_OUTER_RADIUS)
            and not inside_rounded_rect(x, y, BOX_INNER, BOX_INNER_RADIUS)):
        return BOX
    if inside_rounded_rect(x, y, PLATE, PLATE_RADIUS):
        return background_colour(y)
    return None


def render():
    """Return the image as rows of RGBA bytes (not premultiplied)."""
    step = 1.0 / SUPERSAMPLE
    offsets = [(i + 0.5) * step for i in range(SUPERSAMPLE)]
    total = SUPERSAMPLE * SUPERSAMPLE
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            red = green = blue = 0.0
            covered = 0
            for oy in offsets:
                for ox in offsets:
                    colour = sample(px + ox, py + oy)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered == 0:
                row += b"\0\0\0\0"
                continue
            # Sums are of opaque samples, so dividing by their count gives
            # the straight (not premultiplied) colour of the covered part.
            row += bytes((
                int(red / covered + 0.5),
                int(green / covered + 0.5),
                int(blue / covered + 0.5),
                (covered * 255 + total // 2) // total,
            ))
        rows.append(bytes(row))
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    """Encode RGBA rows as a PNG file: 8 bits per channel, colour type 6."""
    height = len(rows)
    width = len(rows[0]) // 4
    raw = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        # Filter type 2 (Up): each byte minus the byte above it.
        raw.append(2)
        raw += bytes((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))


def encode_ico(png, width, height):
    """Wrap one PNG image into an .ico file with a single directory entry."""
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 = icon, one image
    entry = struct.pack(
        "<BBBBHHII",
        width % 256,    # 0 stands for 256
        height % 256,
        0,              # no palette
        0,              # reserved
        1,              # colour planes
        32,             # bits per pixel
        len(png),
        len(header) + 16,  # image data follow the only 16-byte entry
    )
    return header + entry + png


def write_file(path, data):
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data)


def main(argv):
    parser = argparse.ArgumentParser(description="Draw the Vormlift icon.")
    parser.add_argument("ico", metavar="OUTPUT.ico", help="icon file to write")
    parser.add_argument("--png", metavar="OUTPUT.png", help="also write the image as PNG")
    args = parser.parse_args(argv)

    png = encode_png(render())
    write_file(args.ico, encode_ico(png, SIZE, SIZE))
    if args.png:
        write_file(args.png, png)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
