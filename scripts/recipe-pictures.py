#!/usr/bin/env python3
"""Makes the pictures of docs/recipes.md: plays each recipe headless with
the built previewer, takes one frame and writes it at half size.

    scripts/recipe-pictures.py [BUILD_DIR]      (default build/native)

The frames come from snow-preview itself; this script only halves them
(each output pixel the mean of 2 x 2) and writes small PNG files into
docs/images/recipes/.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# The frame shown for each recipe; the others show frame 100.
FRAME_OF = {"from-the-top": 60, "text-box": 60, "builds-up": 480}


def read_rgb_png(path):
    """Width, height and the RGB bytes of an 8-bit RGB PNG."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (size,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, "the previewer writes 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
    raw, stride, rows, prev, i = zlib.decompress(idat), width * 3, [], bytearray(width * 3), 0
    for _ in range(height):
        kind, row = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = row[x - 3] if x >= 3 else 0
            b = prev[x]
            c = prev[x - 3] if x >= 3 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prev = row
    return width, height, rows


def halve(width, height, rows):
    out = []
    for y in range(0, height - 1, 2):
        top, bottom, row = rows[y], rows[y + 1], bytearray()
        for x in range(0, width - 1, 2):
            for c in range(3):
                i, j = x * 3 + c, (x + 1) * 3 + c
                row.append((top[i] + top[j] + bottom[i] + bottom[j] + 2) // 4)
        out.append(row)
    return width // 2, height // 2, out


def write_rgb_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "native")
    preview = os.path.join(build, "bin", "snow-preview")
    recipes = os.path.join(build, "scenes", "recipes")
    pictures = os.path.join(root, "docs", "images", "recipes")
    os.makedirs(pictures, exist_ok=True)
    for scene in sorted(os.listdir(recipes)):
        name = scene[:-len(".scene")]
        frame = FRAME_OF.get(name, 100)
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([preview, os.path.join(recipes, scene), "--frames", str(frame), "--out", out, "--no-gif",
                            "--strict"], check=True, stdout=subprocess.DEVNULL)
            shot = os.path.join(out, "frame-%04d.png" % frame)
            write_rgb_png(os.path.join(pictures, name + ".png"), *halve(*read_rgb_png(shot)))
        print("recipe-pictures: %s (frame %d)" % (name, frame))


if __name__ == "__main__":
    main()
