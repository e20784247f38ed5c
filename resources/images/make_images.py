#!/usr/bin/env python3
"""Draws the piano roll's tool icons and cursor images (64 x 64 RGBA PNGs).

Standard library only, so anyone can regenerate them: run it from any folder
and it rewrites the PNGs beside itself. Shapes are signed-distance functions,
so edges are anti-aliased and every shape gets a dark outline that keeps the
light strokes readable on dark themes.
"""

import math
import os
import struct
import zlib

SIZE = 64

LIGHT = (236, 238, 244)
OUTLINE = (18, 18, 26)
OUTLINE_WIDTH = 2.0


def hex_rgb(value):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255)


# ---------------------------------------------------------------------------
# Signed distances (negative inside), in pixels.

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def capsule(ax, ay, bx, by, width):
    r = width / 2
    return lambda x, y: seg_dist(x, y, ax, ay, bx, by) - r


def polyline(points, width):
    r = width / 2
    pairs = list(zip(points, points[1:]))
    return lambda x, y: min(seg_dist(x, y, *a, *b) for a, b in pairs) - r


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    n = len(points)

    def sdf(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            best = min(best, seg_dist(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -best if inside else best

    return sdf


def rounded_box(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return sdf


def arc(cx, cy, r, start_deg, end_deg, width):
    """A stroked circular arc running clockwise (screen y down) from start to end."""
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    span = (a1 - a0) % (2 * math.pi)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def sdf(x, y):
        angle = (math.atan2(y - cy, x - cx) - a0) % (2 * math.pi)
        if angle <= span:
            d = abs(math.hypot(x - cx, y - cy) - r)
        else:
            d = min(math.hypot(x - ex, y - ey) for ex, ey in ends)
        return d - width / 2

    return sdf


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def rotate(points, ox, oy, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [(ox + (x - ox) * c - (y - oy) * s, oy + (x - ox) * s + (y - oy) * c) for x, y in points]


# ---------------------------------------------------------------------------
# Canvas: premultiplied floats, painted layer by layer with "over".

class Canvas:
    def __init__(self):
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(SIZE * SIZE)]

    def paint(self, shape, colour, alpha=1.0, grow=0.0):
        r, g, b = (c / 255 for c in colour)
        for y in range(SIZE):
            for x in range(SIZE):
                coverage = max(0.0, min(1.0, 0.5 - (shape(x + 0.5, y + 0.5) - grow))) * alpha
                if coverage > 0:
                    p = self.px[y * SIZE + x]
                    keep = 1 - coverage
                    p[0] = r * coverage + p[0] * keep
                    p[1] = g * coverage + p[1] * keep
                    p[2] = b * coverage + p[2] * keep
                    p[3] = coverage + p[3] * keep

    def outlined(self, shape, colour=LIGHT, outline=OUTLINE_WIDTH):
        self.paint(shape, OUTLINE, grow=outline)
        self.paint(shape, colour)

    def save(self, path):
        rows = bytearray()
        for y in range(SIZE):
            rows.append(0)  # no filter
            for x in range(SIZE):
                r, g, b, a = self.px[y * SIZE + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                rows += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
            f.write(chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# The images. Cursor hotspots are fixed in 24 x 24 coordinates by the roll's
# code, so each tip sits where its hotspot lands after scaling (x 64 / 24).

def arrow_pointer(canvas, tipx, tipy, scale=1.0):
    pts = [(0, 0), (0, 30), (7, 24), (12, 35), (17, 33), (12, 22), (21, 22)]
    canvas.outlined(polygon([(tipx + x * scale, tipy + y * scale) for x, y in pts]))


def draw_pencil():
    c = Canvas()
    # Drawn along the x axis from the tip, then turned so the tip is top-left.
    tipx, tipy, angle = 8.0, 8.0, 45.0
    half = 7.5

    def along(points):
        return rotate([(tipx + x, tipy + y) for x, y in points], tipx, tipy, angle)

    wood = along([(0, 0), (16, -half), (16, half)])
    body = along([(16, -half), (56, -half), (56, half), (16, half)])
    band = along([(56, -half), (61, -half), (61, half), (56, half)])
    eraser = along([(61, -half), (66, -half), (66, half), (61, half)])
    c.paint(union(polygon(wood), polygon(body), polygon(band), polygon(eraser)), OUTLINE, grow=OUTLINE_WIDTH)
    c.paint(polygon(wood), hex_rgb(0xF1D4A8))
    c.paint(polygon(along([(0, 0), (6, -2.8), (6, 2.8)])), hex_rgb(0x3A3A44))
    c.paint(polygon(body), LIGHT)
    c.paint(polygon(along([(16, -1.2), (56, -1.2), (56, 1.2), (16, 1.2)])), hex_rgb(0xB8BCCA))
    c.paint(polygon(band), hex_rgb(0x9AA0B0))
    c.paint(polygon(eraser), hex_rgb(0xF2A7B4))
    return c


def draw_point():
    c = Canvas()
    anchor = (12.0, 12.0)
    handles = [(52.0, 26.0), (26.0, 52.0)]
    for hx, hy in handles:
        c.outlined(capsule(*anchor, hx, hy, 3.0))
    for hx, hy in handles:
        c.outlined(rounded_box(hx - 5, hy - 5, hx + 5, hy + 5, 1.5))
    c.outlined(disc(*anchor, 8.0))
    return c


def draw_select():
    c = Canvas()
    lo, hi, arm, w = 10.0, 54.0, 15.0, 5.0
    corners = [
        [(lo, lo + arm), (lo, lo), (lo + arm, lo)],
        [(hi - arm, lo), (hi, lo), (hi, lo + arm)],
        [(hi, hi - arm), (hi, hi), (hi - arm, hi)],
        [(lo + arm, hi), (lo, hi), (lo, hi - arm)],
    ]
    c.outlined(union(*(polyline(p, w) for p in corners)))
    return c


def draw_razor():
    c = Canvas()
    # A snap-off blade: cutting edge along the bottom, its acute point top-left.
    tipx, tipy, angle = 5.0, 11.0, 40.0

    def along(points):
        return rotate([(tipx + x, tipy + y) for x, y in points], tipx, tipy, angle)

    c.outlined(polygon(along([(0, 0), (42, 0), (56, -20), (14, -20)])), hex_rgb(0xD7DCE6))
    c.paint(polygon(along([(0, 0), (42, 0), (44.8, -4), (2.8, -4)])), hex_rgb(0xF7F9FC))
    for x in (17, 30):
        (ax, ay), (bx, by) = along([(x, -4), (x + 11.2, -20)])
        c.paint(capsule(ax, ay, bx, by, 1.6), hex_rgb(0x6B7080))
    return c


def draw_loop():
    c = Canvas()
    green, dark_green = hex_rgb(0x5FD068), hex_rgb(0x2E8B3A)
    cx, cy, r = 32.0, 33.0, 18.0
    ring = arc(cx, cy, r, -40.0, 250.0, 7.0)
    # Arrow head at the arc's clockwise end, pointing along the direction of travel.
    end = math.radians(-40.0)
    ex, ey = cx + r * math.cos(end), cy + r * math.sin(end)
    tx, ty = -math.sin(end), math.cos(end)
    nx, ny = math.cos(end), math.sin(end)
    back = -1.0  # the head points backwards along the arc, towards its start
    tip = (ex + back * tx * 11, ey + back * ty * 11)
    head = polygon([tip, (ex + nx * 10, ey + ny * 10), (ex - nx * 10, ey - ny * 10)])
    shape = union(ring, head)
    c.paint(shape, OUTLINE, grow=OUTLINE_WIDTH)
    c.paint(shape, dark_green)
    c.paint(shape, green, grow=-1.5)
    return c


def draw_select_cursor():
    c = Canvas()
    lo, hi, dash, gap = 26.0, 58.0, 6.0, 4.0
    dashes = []
    for (ax, ay), (bx, by) in [((lo, lo), (hi, lo)), ((hi, lo), (hi, hi)), ((hi, hi), (lo, hi)), ((lo, hi), (lo, lo))]:
        length = math.hypot(bx - ax, by - ay)
        t = 0.0
        while t < length:
            t1 = min(length, t + dash)
            dashes.append(capsule(ax + (bx - ax) * t / length, ay + (by - ay) * t / length,
                                  ax + (bx - ax) * t1 / length, ay + (by - ay) * t1 / length, 3.0))
            t += dash + gap
    c.outlined(union(*dashes), outline=1.5)
    arrow_pointer(c, 8.0, 1.0)
    return c


def draw_erase_cursor():
    c = Canvas()
    red = hex_rgb(0xFF6B6B)
    cx, cy, r = 42.0, 44.0, 14.0
    ring = arc(cx, cy, r, 0.0, 359.9, 5.0)
    slash = capsule(cx - r * 0.7, cy + r * 0.7, cx + r * 0.7, cy - r * 0.7, 5.0)
    c.paint(union(ring, slash), OUTLINE, grow=OUTLINE_WIDTH)
    c.paint(union(ring, slash), red)
    arrow_pointer(c, 24.0, 5.0, 0.9)
    return c


def draw_hand():
    c = Canvas()
    # Index finger up, its tip at the hotspot; the other fingers curled.
    shapes = [
        capsule(24.0, 11.0, 24.0, 36.0, 11.0),          # index finger
        capsule(33.5, 30.0, 33.5, 36.0, 10.0),          # middle
        capsule(42.5, 32.0, 42.5, 37.0, 9.5),           # ring
        capsule(50.5, 35.0, 50.5, 39.0, 8.5),           # little
        rounded_box(18.0, 34.0, 55.0, 60.0, 9.0),       # palm
        capsule(12.0, 40.0, 20.5, 50.0, 9.0),           # thumb
    ]
    c.paint(union(*shapes), OUTLINE, grow=OUTLINE_WIDTH)
    c.paint(union(*shapes), LIGHT)
    # Creases between the curled fingers and along the thumb.
    for x0, y0, x1, y1 in [(29.0, 36.0, 29.0, 42.0), (38.0, 37.0, 38.0, 43.0), (46.5, 39.0, 46.5, 44.0),
                           (17.0, 48.0, 22.0, 52.0)]:
        c.paint(capsule(x0, y0, x1, y1, 1.5), OUTLINE)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in [("pencil", draw_pencil), ("point", draw_point), ("select", draw_select),
                       ("razor", draw_razor), ("loop", draw_loop), ("select_cursor", draw_select_cursor),
                       ("erase_cursor", draw_erase_cursor), ("hand", draw_hand)]:
        draw().save(os.path.join(here, name + ".png"))


if __name__ == "__main__":
    main()
