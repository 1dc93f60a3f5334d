#!/usr/bin/env python3
"""Draws the programs' icons (client, updater, planner) as PNG files beside this script.

Plain Python, no imaging library: each pixel is sampled 4 x 4 times against a few shapes, so the
edges are smooth. Run it again after changing a drawing; the PNG files are kept in the repository.
"""
import math
import os
import struct
import zlib

BLUE = (27, 94, 160)
GREEN = (46, 139, 87)
ORANGE = (230, 126, 34)
WHITE = (255, 255, 255)


def rounded_square(x, y, r=0.18):
    # The tile: a square from 0.04 to 0.96 with rounded corners.
    lo, hi = 0.04 + r, 0.96 - r
    dx = max(lo - x, 0, x - hi)
    dy = max(lo - y, 0, y - hi)
    return dx * dx + dy * dy <= r * r


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    cx, cy = ax + t * vx, ay + t * vy
    return math.hypot(px - cx, py - cy)


def clock(x, y, cx=0.5, cy=0.5, r=0.3):
    """White ring and hands of a clock at ten past ten: the time recording."""
    d = math.hypot(x - cx, y - cy)
    if abs(d - r) < 0.045:
        return WHITE
    if segment_distance(x, y, cx, cy, cx, cy - r * 0.72) < 0.035:
        return WHITE
    if segment_distance(x, y, cx, cy, cx + r * 0.55, cy + r * 0.1) < 0.035:
        return WHITE
    return None


def client(x, y):
    if not rounded_square(x, y):
        return None
    return clock(x, y) or BLUE


def updater(x, y):
    if not rounded_square(x, y):
        return None
    c = clock(x, y, 0.42, 0.44, 0.26)
    if c:
        return c
    # A round arrow badge at the lower right: the new version coming in.
    d = math.hypot(x - 0.74, y - 0.74)
    if d < 0.2:
        if segment_distance(x, y, 0.74, 0.63, 0.74, 0.82) < 0.03:
            return WHITE
        if segment_distance(x, y, 0.66, 0.75, 0.74, 0.84) < 0.03 or segment_distance(x, y, 0.82, 0.75, 0.74, 0.84) < 0.03:
            return WHITE
        return GREEN
    if d < 0.24:
        return WHITE
    return BLUE


def planner(x, y):
    if not rounded_square(x, y):
        return None
    # A sheet of a calendar: a coloured head and a grid of days, one of them marked.
    if 0.2 <= x <= 0.8 and 0.22 <= y <= 0.8:
        if y < 0.36:
            return ORANGE
        gx = (x - 0.2) / 0.6 * 4
        gy = (y - 0.36) / 0.44 * 3
        if min(gx % 1, 1 - gx % 1) < 0.08 or min(gy % 1, 1 - gy % 1) < 0.1:
            return BLUE
        if int(gx) == 2 and int(gy) == 1:
            return ORANGE
        return WHITE
    return BLUE


def render(shape, size):
    n = 4
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(n):
                for si in range(n):
                    c = shape((i + (si + 0.5) / n) / size, (j + (sj + 0.5) / n) / size)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            k = n * n
            a = acc[3] // k
            if a:
                row += bytes([acc[0] * 255 // acc[3], acc[1] * 255 // acc[3], acc[2] * 255 // acc[3], a])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    return b"".join(rows)


def png(path, size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shape in (("moravel", client), ("moravel-update", updater), ("moravel-planung", planner)):
        # One size: Qt scales it for title bars, task bars and the lock screen.
        png(os.path.join(here, name + ".png"), 256, render(shape, 256))
