#!/usr/bin/env python3
"""Writes the program's icons and menu bitmaps into a folder.

    resources.py OUTPUT_FOLDER

Icons (32-bit colour with alpha plus the 1-bit mask older Windows reads):
MAINICON, ModeSleep, ModeActive, ModeLazy, ModeBusy, empty. Bitmaps (24-bit):
Checked, UnChecked, 13 x 13 like the system's menu check marks. The pictures
are drawn here from plain shapes, so a build needs nothing but Python 3.
"""
import math
import os
import struct
import sys


def clamp(v):
    return max(0, min(255, int(round(v))))


class Canvas:
    """RGBA pixels, row 0 at the top."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def blend(self, x, y, rgb, alpha):
        if not (0 <= x < self.size and 0 <= y < self.size) or alpha <= 0:
            return
        r0, g0, b0, a0 = self.px[y][x]
        a = alpha + a0 * (1 - alpha / 255.0)
        if a <= 0:
            return
        mix = alpha / a
        self.px[y][x] = (clamp(rgb[0] * mix + r0 * (1 - mix)),
                         clamp(rgb[1] * mix + g0 * (1 - mix)),
                         clamp(rgb[2] * mix + b0 * (1 - mix)), clamp(a))

    def coverage(self, inside, rgb, opacity=255, samples=4):
        """Fills what inside(x, y) accepts, x and y in 0..1, with anti-aliased edges."""
        n = self.size
        for y in range(n):
            for x in range(n):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if inside((x + (sx + 0.5) / samples) / n, (y + (sy + 0.5) / samples) / n):
                            hits += 1
                if hits:
                    self.blend(x, y, rgb, opacity * hits / (samples * samples))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


# Shapes of one mode icon, drawn at any size.
def mode_icon(size, mode):
    c = Canvas(size)
    if mode == "ModeActive":    # green, full: drawing at full rate
        c.coverage(disc(0.5, 0.5, 0.46), (20, 90, 30))
        c.coverage(disc(0.5, 0.5, 0.38), (60, 200, 80))
        c.coverage(disc(0.4, 0.38, 0.12), (190, 255, 200), 160)
    elif mode == "ModeLazy":    # amber, half filled: partly covered, slow rate
        c.coverage(disc(0.5, 0.5, 0.46), (120, 80, 0))
        c.coverage(disc(0.5, 0.5, 0.38), (250, 235, 190))
        c.coverage(lambda x, y: disc(0.5, 0.5, 0.38)(x, y) and y >= 0.5, (240, 170, 20))
    elif mode == "ModeSleep":   # blue-grey ring with a crescent: covered, asleep
        c.coverage(ring(0.5, 0.5, 0.46, 0.36), (70, 90, 130))
        c.coverage(lambda x, y: disc(0.5, 0.5, 0.26)(x, y) and not disc(0.62, 0.42, 0.22)(x, y),
                   (150, 170, 220))
    elif mode == "ModeBusy":    # red with an hourglass: starting or failing
        c.coverage(disc(0.5, 0.5, 0.46), (110, 10, 10))
        c.coverage(disc(0.5, 0.5, 0.38), (220, 50, 40))
        c.coverage(polygon([(0.32, 0.26), (0.68, 0.26), (0.5, 0.5)]), (255, 240, 220))
        c.coverage(polygon([(0.32, 0.74), (0.68, 0.74), (0.5, 0.5)]), (255, 240, 220))
    return c


def main_icon(size):
    """An open cube seen from above: the program's mark."""
    c = Canvas(size)
    top = [(0.5, 0.06), (0.94, 0.28), (0.5, 0.5), (0.06, 0.28)]
    left = [(0.06, 0.28), (0.5, 0.5), (0.5, 0.96), (0.06, 0.74)]
    right = [(0.5, 0.5), (0.94, 0.28), (0.94, 0.74), (0.5, 0.96)]
    c.coverage(polygon(top), (120, 190, 255))
    c.coverage(polygon(left), (40, 90, 170))
    c.coverage(polygon(right), (70, 130, 220))
    c.coverage(polygon([(0.5, 0.16), (0.74, 0.28), (0.5, 0.4), (0.26, 0.28)]), (235, 245, 255), 200)
    return c


def empty_icon(size):
    # The picture of a slot without an icon: nothing to see.
    return Canvas(size)


def ico_bytes(canvases):
    head = struct.pack("<HHH", 0, 1, len(canvases))
    images = []
    for c in canvases:
        n = c.size
        xor = bytearray()
        for y in reversed(range(n)):
            for x in range(n):
                r, g, b, a = c.px[y][x]
                xor += bytes((b, g, r, a))
        stride = ((n + 31) // 32) * 4
        mask = bytearray()
        for y in reversed(range(n)):
            row = bytearray(stride)
            for x in range(n):
                if c.px[y][x][3] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append(info + bytes(xor) + bytes(mask))
    offset = 6 + 16 * len(canvases)
    entries = b""
    for c, data in zip(canvases, images):
        n = c.size
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return head + entries + b"".join(images)


def bmp_bytes(rows):
    """rows: top to bottom lists of (r, g, b); a 24-bit bottom-up BMP."""
    h = len(rows)
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    return head + info + bytes(pixels)


def check_bitmap(checked, size=13):
    white, frame, mark = (255, 255, 255), (96, 96, 96), (20, 20, 20)
    rows = [[white] * size for _ in range(size)]
    for i in range(1, size - 1):
        rows[1][i] = rows[size - 2][i] = rows[i][1] = rows[i][size - 2] = frame
    if checked:
        # A tick: down from (3, 6) to (5, 8), then up to (9, 4), two pixels thick.
        for x, y in [(3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)]:
            rows[y][x] = mark
            rows[y - 1][x] = mark
    return rows


def write(folder, name, data):
    path = os.path.join(folder, name)
    # Rewrite only what changed, so the resource compile is not redone needlessly.
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: resources.py OUTPUT_FOLDER\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(folder, "MAINICON.ico", ico_bytes([main_icon(n) for n in (16, 32, 48)]))
    for mode in ("ModeSleep", "ModeActive", "ModeLazy", "ModeBusy"):
        write(folder, mode + ".ico", ico_bytes([mode_icon(n, mode) for n in (16, 32)]))
    write(folder, "empty.ico", ico_bytes([empty_icon(32)]))
    write(folder, "Checked.bmp", bmp_bytes(check_bitmap(True)))
    write(folder, "UnChecked.bmp", bmp_bytes(check_bitmap(False)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
