#!/usr/bin/env python3
"""Draws the Orvix mark (a ring with an orbiting dot on a rounded square) and
writes the icons under desktop/icons/ that the build embeds and installs:
32x32.png, 128x128.png and 128x128@2x.png. Run it again after changing the mark;
the icons are committed, so building does not need Python."""

import math
import pathlib
import struct
import zlib

BACKGROUND = (31, 41, 64)
FOREGROUND = (247, 246, 243)
ACCENT = (94, 178, 255)


def coverage(size, x, y, samples=4):
    """The colour of one pixel, drawn at samples x samples points per pixel."""
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(samples):
        for sx in range(samples):
            u = (x + (sx + 0.5) / samples) / size
            v = (y + (sy + 0.5) / samples) / size
            colour = point(u, v)
            if colour is None:
                continue
            r, g, b = colour
            total[0] += r
            total[1] += g
            total[2] += b
            total[3] += 1
    n = samples * samples
    alpha = total[3] / n
    if total[3] == 0:
        return (0, 0, 0, 0)
    return (round(total[0] / total[3]), round(total[1] / total[3]), round(total[2] / total[3]), round(alpha * 255))


def point(u, v):
    # Rounded square, corner radius 22% of the side.
    radius = 0.22
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    if (u - cx) ** 2 + (v - cy) ** 2 > radius ** 2:
        return None
    du, dv = u - 0.5, v - 0.5
    distance = math.hypot(du, dv)
    # The orbiting dot, up and to the right.
    angle = math.radians(-45)
    dot_u, dot_v = 0.5 + 0.30 * math.cos(angle), 0.5 + 0.30 * math.sin(angle)
    if math.hypot(u - dot_u, v - dot_v) < 0.075:
        return ACCENT
    # The ring.
    if 0.19 < distance < 0.29:
        return FOREGROUND
    return BACKGROUND


def png(size):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row.extend(coverage(size, x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "desktop" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    small, medium, large = png(32), png(128), png(256)
    (out / "32x32.png").write_bytes(small)
    (out / "128x128.png").write_bytes(medium)
    (out / "128x128@2x.png").write_bytes(large)


if __name__ == "__main__":
    main()
