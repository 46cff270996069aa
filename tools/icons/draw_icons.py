#!/usr/bin/env python3
"""Draws the five window icons of KAVU Suite as 8-bit RGBA PNG files.

Each product icon shows its glyph in white on a rounded square of the
product's colour, with a transparent margin; the suite icon shows the four
product shapes on a white rounded square. Shapes are signed distance fields,
so every edge is anti-aliased by its distance to the pixel centre. The output
is deterministic: running the script again gives the same bytes.

Usage: draw_icons.py [OUTPUT_DIR]   (default: icons/ at the repository root)
"""
import math
import os
import struct
import sys
import zlib

WRITER = (0x2F, 0x6F, 0xEB)
SPREAD = (0x1F, 0xA4, 0x63)
PRESENT = (0xF2, 0x8C, 0x28)
PDF = (0xE5, 0x3E, 0x3E)
WHITE = (0xFF, 0xFF, 0xFF)


# --- signed distances in unit coordinates (0..1 across the icon) ---

def round_box(x, y, cx, cy, hx, hy, r):
    qx = abs(x - cx) - (hx - r)
    qy = abs(y - cy) - (hy - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def segment(x, y, ax, ay, bx, by, half_width):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - half_width


def polyline(x, y, points, half_width):
    return min(segment(x, y, *points[i], *points[i + 1], half_width)
               for i in range(len(points) - 1))


def triangle(x, y, a, b, c):
    # Exact distance to a triangle (negative inside).
    def edge(p0, p1):
        ex, ey = p1[0] - p0[0], p1[1] - p0[1]
        wx, wy = x - p0[0], y - p0[1]
        t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
        return math.hypot(wx - ex * t, wy - ey * t), ex * wy - ey * wx
    d0, s0 = edge(a, b)
    d1, s1 = edge(b, c)
    d2, s2 = edge(c, a)
    inside = (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)
    d = min(d0, d1, d2)
    return -d if inside else d


def tile(x, y):
    # The rounded square every icon stands on, inside a transparent margin.
    return round_box(x, y, 0.5, 0.5, 0.42, 0.42, 0.1)


# --- glyphs: lists of (distance function, colour), painted in order ---

def writer_layers():
    w = [(0.27, 0.31), (0.375, 0.69), (0.5, 0.40), (0.625, 0.69), (0.73, 0.31)]
    return [
        (tile, WRITER),
        (lambda x, y: polyline(x, y, w, 0.045), WHITE),
    ]


def spread_layers():
    layers = [(tile, SPREAD)]
    for row in range(3):
        for col in range(3):
            cx = 0.32 + col * 0.18
            cy = 0.32 + row * 0.18
            layers.append((lambda x, y, cx=cx, cy=cy: round_box(x, y, cx, cy, 0.075, 0.075, 0.018),
                           WHITE))
    return layers


def present_layers():
    return [
        (tile, PRESENT),
        (lambda x, y: segment(x, y, 0.5, 0.6, 0.5, 0.76, 0.03), WHITE),
        (lambda x, y: segment(x, y, 0.38, 0.76, 0.62, 0.76, 0.03), WHITE),
        (lambda x, y: round_box(x, y, 0.5, 0.43, 0.27, 0.18, 0.03), WHITE),
        (lambda x, y: round_box(x, y, 0.38, 0.48, 0.035, 0.07, 0.01), PRESENT),
        (lambda x, y: round_box(x, y, 0.5, 0.44, 0.035, 0.11, 0.01), PRESENT),
        (lambda x, y: round_box(x, y, 0.62, 0.40, 0.035, 0.15, 0.01), PRESENT),
    ]


def pdf_layers():
    def page(x, y):
        body = round_box(x, y, 0.5, 0.5, 0.2, 0.27, 0.025)
        # Cut the top-right corner off along the fold.
        fold = (x + (0.77 - y) - 1.37) / math.sqrt(2.0) * -1.0
        return max(body, -fold)
    darker = tuple(int(c * 0.72) for c in PDF)
    return [
        (tile, PDF),
        (page, WHITE),
        (lambda x, y: triangle(x, y, (0.59, 0.23), (0.59, 0.35), (0.71, 0.35)), (0xF6, 0xC4, 0xC4)),
        (lambda x, y: round_box(x, y, 0.47, 0.48, 0.12, 0.022, 0.02), darker),
        (lambda x, y: round_box(x, y, 0.5, 0.57, 0.15, 0.022, 0.02), darker),
        (lambda x, y: round_box(x, y, 0.5, 0.66, 0.15, 0.022, 0.02), darker),
    ]


def suite_layers():
    return [
        (tile, WHITE),
        (lambda x, y: round_box(x, y, 0.33, 0.33, 0.13, 0.13, 0.04), WRITER),
        (lambda x, y: circle(x, y, 0.67, 0.33, 0.135), SPREAD),
        (lambda x, y: triangle(x, y, (0.33, 0.52), (0.185, 0.79), (0.475, 0.79)), PRESENT),
        (lambda x, y: round_box(x, y, 0.67, 0.67, 0.13, 0.085, 0.04), PDF),
    ]


# --- rendering and PNG encoding ---

def render(layers, size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type: none
        y = (py + 0.5) / size
        for px in range(size):
            x = (px + 0.5) / size
            r = g = b = a = 0.0
            for dist, colour in layers:
                cover = min(1.0, max(0.0, 0.5 - dist(x, y) * size))
                if cover <= 0.0:
                    continue
                # Straight alpha "over" compositing.
                out_a = cover + a * (1.0 - cover)
                r = (colour[0] * cover + r * a * (1.0 - cover)) / out_a
                g = (colour[1] * cover + g * a * (1.0 - cover)) / out_a
                b = (colour[2] * cover + b * a * (1.0 - cover)) / out_a
                a = out_a
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = zlib.compress(b"".join(rows), 9)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


ICONS = [
    ("writer-256.png", writer_layers, 256),
    ("spread-256.png", spread_layers, 256),
    ("present-256.png", present_layers, 256),
    ("pdf-256.png", pdf_layers, 256),
    ("suite-512.png", suite_layers, 512),
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "icons")
    os.makedirs(out_dir, exist_ok=True)
    for name, layers, size in ICONS:
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(png(render(layers(), size), size))


if __name__ == "__main__":
    main()
