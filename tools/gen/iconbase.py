#!/usr/bin/env python3
"""Writes the three environment pictures of the icon base into a folder.

    iconbase.py OUTPUT_FOLDER

IconGold.bmp, IconIce.bmp and IconPearl.bmp: 256 x 256, 24-bit, bottom-up.
The icon base maps them with sphere-map texture generation, so each picture
is the look of a shiny ball from the front: the inscribed circle holds the
whole environment, with a bright highlight up and to the left of the centre,
a body colour that darkens toward the rim, and the corners (never sampled
for front-facing normals) in the rim colour. Everything is computed here
from smooth functions, so a build needs nothing but Python 3.
"""
import math
import os
import struct
import sys

SIZE = 256


def clamp(v):
    return max(0, min(255, int(round(v * 255))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# Each material: dark rim, lit body, highlight colour, highlight tightness,
# and an optional tint that turns with the angle around the centre.
MATERIALS = {
    "IconGold": dict(rim=(0.30, 0.17, 0.02), body=(0.93, 0.70, 0.22), high=(1.0, 0.97, 0.80),
                     sharp=28.0, sheen=0.55, tint=None),
    "IconIce": dict(rim=(0.10, 0.24, 0.42), body=(0.62, 0.82, 0.95), high=(0.97, 0.99, 1.0),
                    sharp=18.0, sheen=0.70, tint=None),
    "IconPearl": dict(rim=(0.55, 0.52, 0.56), body=(0.93, 0.90, 0.90), high=(1.0, 1.0, 1.0),
                      sharp=16.0, sheen=0.35,
                      tint=((1.00, 0.88, 0.92), (0.88, 0.97, 0.92), (0.88, 0.91, 1.00))),
}

# Direction toward the light, in picture coordinates (x right, y up, z out).
LIGHT = (-0.38, 0.45, 0.81)


def shade(material, x, y):
    """Colour of the environment seen along the sphere normal at (x, y)."""
    r2 = x * x + y * y
    r = math.sqrt(r2)
    if r >= 1.0:
        x, y, r2, r = x / r * 0.999, y / r * 0.999, 0.998, 0.999
    z = math.sqrt(max(0.0, 1.0 - r2))
    # Body: brighter toward the light, darker toward the rim.
    facing = max(0.0, x * LIGHT[0] + y * LIGHT[1] + z * LIGHT[2])
    rim = smoothstep((r - 0.35) / 0.65)
    colour = mix(material["body"], material["rim"], rim * 0.85)
    colour = mix(material["rim"], colour, 0.35 + 0.65 * facing)
    tint = material["tint"]
    if tint is not None:
        turn = (math.atan2(y, x) / (2 * math.pi) + 0.5) * 3.0
        i = int(turn) % 3
        t = smoothstep(turn - int(turn))
        # The hue turns quickly near the centre; fade it in with the radius.
        k = mix((1.0, 1.0, 1.0), mix(tint[i], tint[(i + 1) % 3], t), smoothstep(r / 0.6))
        colour = tuple(c * f for c, f in zip(colour, k))
    # A soft sky band above the horizon line, and the highlight.
    band = math.exp(-((y - 0.25) ** 2) / 0.02) * 0.12 * z
    colour = tuple(c + band for c in colour)
    spot = facing ** material["sharp"]
    colour = mix(colour, material["high"], min(1.0, spot))
    glow = facing ** 3 * material["sheen"] * 0.25
    return tuple(c + glow for c in colour)


def picture(material):
    """Rows bottom-up, each padded to 4 bytes, pixels in B, G, R order."""
    rows = []
    for row in range(SIZE):
        y = (row + 0.5) / SIZE * 2 - 1
        line = bytearray()
        for col in range(SIZE):
            x = (col + 0.5) / SIZE * 2 - 1
            r, g, b = shade(material, x, y)
            line += bytes((clamp(b), clamp(g), clamp(r)))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        rows.append(bytes(line))
    return b"".join(rows)


def bmp(pixels):
    header_size = 14 + 40
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", header_size + len(pixels), 0, 0, header_size)
    return head + info + pixels


def write(path, data):
    # Trees of both bitnesses write the same files; each write replaces the
    # file whole, so a reader never sees half a picture.
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: iconbase.py OUTPUT_FOLDER\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, material in MATERIALS.items():
        write(os.path.join(out, name + ".bmp"), bmp(picture(material)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
