#!/usr/bin/env python3
"""Checks the generated icon-base pictures in a folder.

    check_iconbase.py DATA_FOLDER

Each must be a 256 x 256 uncompressed 24-bit BMP that looks like a shiny
ball for sphere mapping: brighter inside than at the rim, its brightest spot
up and to the left of the centre, smooth, and of its material's colour.
"""
import os
import struct
import sys

SIZE = 256


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if len(data) < 54 or data[:2] != b"BM":
        return None, ["not a BMP"]
    size, offset = struct.unpack_from("<I4xI", data, 2)
    hsize, w, h, planes, bpp, comp = struct.unpack_from("<IiiHHI", data, 14)
    stride = (w * 3 + 3) & ~3
    if size != len(data):
        problems.append("file size field %d, file %d" % (size, len(data)))
    if (hsize, w, h, planes, bpp, comp) != (40, SIZE, SIZE, 1, 24, 0):
        problems.append("header %r" % ((hsize, w, h, planes, bpp, comp),))
    if offset + stride * SIZE > len(data):
        problems.append("pixel data short")
    if problems:
        return None, problems

    def pixel(col, row_from_top):
        at = offset + (SIZE - 1 - row_from_top) * stride + col * 3
        b, g, r = data[at], data[at + 1], data[at + 2]
        return r, g, b

    return pixel, []


def lum(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def check(path, colour_test):
    pixel, problems = read(path)
    if pixel is None:
        return problems
    inside, rim, mean = [], [], [0.0, 0.0, 0.0]
    brightest, where = -1.0, (0, 0)
    worst_step = 0
    n = 0
    for row in range(SIZE):
        for col in range(SIZE):
            x = (col + 0.5) / SIZE * 2 - 1
            y = 1 - (row + 0.5) / SIZE * 2
            r2 = x * x + y * y
            if r2 >= 1:
                continue
            p = pixel(col, row)
            l = lum(p)
            if r2 < 0.25:
                inside.append(l)
            elif r2 > 0.8:
                rim.append(l)
            if l > brightest:
                brightest, where = l, (x, y)
            for i in range(3):
                mean[i] += p[i]
            n += 1
            if col + 1 < SIZE:
                q = pixel(col + 1, row)
                worst_step = max(worst_step, max(abs(a - b) for a, b in zip(p, q)))
    mean = [m / n for m in mean]
    if sum(inside) / len(inside) <= sum(rim) / len(rim) + 20:
        problems.append("rim not darker than the middle")
    if not (where[0] < -0.05 and where[1] > 0.05):
        problems.append("brightest spot at %r, not up and left" % (where,))
    if brightest < 230:
        problems.append("no bright highlight (%d)" % brightest)
    if worst_step > 16:
        problems.append("not smooth: a step of %d between neighbours" % worst_step)
    colour_problem = colour_test(mean)
    if colour_problem:
        problems.append(colour_problem + " (mean %r)" % ([round(m) for m in mean],))
    return problems


def gold(m):
    return None if m[0] > m[1] > m[2] + 40 else "not gold"


def ice(m):
    return None if m[2] > m[1] > m[0] + 20 else "not ice blue"


def pearl(m):
    return None if max(m) - min(m) < 30 and min(m) > 150 else "not a pale, near-neutral pearl"


def main(argv):
    folder = argv[1]
    failed = False
    for name, test in (("IconGold", gold), ("IconIce", ice), ("IconPearl", pearl)):
        path = os.path.join(folder, name + ".bmp")
        problems = check(path, test) if os.path.exists(path) else ["missing"]
        for p in problems:
            print("%s: %s" % (path, p))
        failed = failed or bool(problems)
    print("FAILED" if failed else "OK")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
