#!/usr/bin/env python3
"""Writes the hand-made seeds of fuzz_engine_events and fuzz_image_records.

    fuzz/seeds.py [corpus folder, default fuzz/corpus]

The inputs are read front to back by fuzz/byte_reader.h; the helpers below
write the same decisions that the fuzzers read, so each seed is a small,
readable script. Seeds are named seed-<what>; inputs kept from faults are
named regression-<what> and are not written here.
"""

import os
import struct
import sys
import zlib

# ---- the number encoding of ByteReader::Number ----

EDGE_VALUES = [
    -(2**31), -(2**31) + 1, -65536, -65535, -4097, -4096, -1024, -257,
    -256, -255, -129, -128, -100, -64, -17, -16,
    -15, -9, -8, -7, -3, -2, -1, 0,
    1, 2, 7, 8, 9, 15, 16, 17,
    31, 32, 33, 63, 64, 100, 127, 128,
    129, 254, 255, 256, 257, 511, 512, 1023,
    1024, 4095, 4096, 65535, 65536, 65537, 1 << 20, (1 << 20) + 1,
    1 << 24, 1 << 30, (2**31 - 1) // 2, 2**31 - 9, 2**31 - 8, 2**31 - 2, 2**31 - 1, -(2**31) // 2,
]
assert len(EDGE_VALUES) == 64


def num(v):
    if -4 <= v <= 123:
        return bytes([v + 4])
    if v in EDGE_VALUES:
        return bytes([0x80 + EDGE_VALUES.index(v)])
    return bytes([0xC0]) + struct.pack("<I", v & 0xFFFFFFFF)


def u8(v):
    return bytes([v & 0xFF])


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


# ---- fuzz_engine_events ----

# fuzz/fuzz_images.cpp builds these, in this order.
IMAGES = ["flake3", "flake8x5", "dot", "flake16", "screen", "large", "wide", "tall", "narrow",
          "zero-wide", "negative-high", "wraps", "overflows", "not-zlib", "header-only", "past-ramp",
          "short-stream", "no-bits", "huge-bit-buffer", "long-packed-length",
          "negative-packed-length", "truncated", "overfull"]
# CreateFilter takes the first surface id (the overlay); the fuzzer then
# makes the screen, a larger screen, a 13 x 7 mirror, a large mirror and a
# 3 x 50 one.
OVERLAY, SCREEN, BIG_SCREEN, SMALL_MIRROR, BIG_MIRROR, THIN = 100, 101, 102, 103, 104, 105
SURFACES = [SCREEN, BIG_SCREEN, SMALL_MIRROR, BIG_MIRROR, THIN]


def arg_num(v):
    return u8(0) + num(v)


def arg_text(name):
    return u8(10) + u8(IMAGES.index(name))


def arg_num_var(v):
    return u8(0x18) + num(v)  # kind % 16 = 8, (kind >> 4) % 4 = 1: a number variable


def arg_num_ref(v):
    return u8(0x29) + num(v)  # (kind >> 4) % 4 = 2: a number reference


def arg_other(kind_index, value):
    return u8(14) + u8(kind_index) + struct.pack("<I", value & 0xFFFFFFFF)


def command(number, *args):
    assert 0 <= number <= 9 and len(args) <= 12
    return u8(0) + u8(number) + u8(len(args)) + b"".join(args)


def command_any_number(value, *args):
    return u8(0) + u8(0xC0) + num(value) + u8(len(args)) + b"".join(args)


def set_up(slot, layer, flake, region=0, mask=None, x=0, y=0, opacity=0, clip=None, count=4,
           group_opacity=256, from_top=False, start=True):
    out = u8(6) + u8(slot) + u8(layer) + u8(flake)
    flags = region | (0x10 if clip else 0) | (0x20 if from_top else 0) | (0x40 if start else 0)
    out += u8(flags)
    if region == 2:
        out += u8(IMAGES.index(mask)) + num(x) + num(y) + num(opacity)
    if clip:
        out += b"".join(num(v) for v in clip)
    out += u8(count - 1) + num(group_opacity)
    return out


def ticks(n, ms=None):
    out = b""
    while n > 0:
        rounds = min(n, 4)
        out += u8(7) + u8(rounds - 1)
        for _ in range(rounds):
            out += u8(0) if ms is None else u8(0xC0) + num(ms)
        n -= rounds
    return out


def hook(surface_pick, x, y, w, h, src_x, src_y):
    return u8(9) + u8(surface_pick) + b"".join(num(v) for v in (x, y, w, h, src_x, src_y))


def hook_unknown(surface_id, x, y, w, h):
    return u8(9) + u8(0xF0) + num(surface_id) + b"".join(num(v) for v in (x, y, w, h, 0, 0))


def hook_overlay(x, y, w, h):
    return u8(9) + u8(0xA0) + b"".join(num(v) for v in (x, y, w, h, 0, 0))


def draw(surface_index, x, y, w, h, rgb=(255, 0, 0)):
    return u8(10) + u8(surface_index) + b"".join(num(v) for v in (x, y, w, h)) + bytes(rgb)


def switch(surface_index, x, y, overlay=False):
    return u8(11) + u8(surface_index) + u8(0 if overlay else 1) + u8(x) + u8(y)


def resize(surface_index, w, h):
    return u8(12) + u8(surface_index) + u8(w - 1) + u8(h - 1)


def replace_image(name, record):
    return u8(13) + u8(IMAGES.index(name)) + u8(IMAGES.index(record))


def recreate():
    return u8(14) + u8(0)


def fail_heap_after(n):
    return u8(14) + u8(1) + u8(n)


def replay_random(a, b, c):
    return u8(14) + u8(3) + struct.pack("<III", a, b, c)


PLAIN, MMX, SSE = 0, 4, 5


def events(cpu, seed, *steps):
    return u8(cpu) + u8(seed) + b"".join(steps)


def event_seeds():
    seeds = {}
    seeds["snow-falls"] = events(
        PLAIN, 1,
        set_up(0, 0, 0, count=8),
        ticks(6),
        draw(0, 3, 4, 10, 6),
        hook(0, -5, -5, 100, 100, 0, 0),
        ticks(3),
        command(8))
    seeds["regions-and-clips"] = events(
        PLAIN, 2,
        set_up(1, 2, 1, region=1, count=6, start=False),
        set_up(2, 5, 3, region=2, mask="flake16", x=30, y=-4, opacity=128, clip=(0, 0, 20, 23)),
        command(1, arg_num(7), arg_text("large"), arg_num(-10), arg_num(-6)),
        command(1, arg_num(8), arg_text("narrow"), arg_num(1), arg_num(1), arg_num(255)),
        command(3, arg_num(7), arg_num(1), arg_num(8), arg_num(1)),
        ticks(5),
        command(1, arg_num(7), arg_num(5), arg_num(6)),
        command(1, arg_num(2), arg_text("flake3"), arg_text("dot")),
        ticks(2),
        command(4, arg_num(2), arg_num(-100), arg_num(-100), arg_num(2**31 - 1), arg_num(2**31 - 1)),
        ticks(2))
    seeds["mirror"] = events(
        MMX, 3,
        set_up(0, 1, 0, count=10),
        command(5, arg_num(SMALL_MIRROR), arg_num(0)),
        draw(2, 0, 0, 13, 7, (1, 2, 3)),
        hook(2, 30, 20, 20, 20, 5, 3),
        ticks(2),
        command(5, arg_num(BIG_MIRROR), arg_num(2)),
        draw(3, 10, 10, 30, 20, (9, 9, 9)),
        command(5, arg_num(THIN), arg_num(1)),
        hook(4, -3, 0, 50, 60, -8, -8),
        command(5, arg_num(OVERLAY), arg_num(3)),
        hook_overlay(0, 0, 37, 23),
        command(5),
        ticks(2))
    seeds["pause-switch-resize"] = events(
        SSE, 4,
        set_up(3, 4, 2, region=1, count=5),
        ticks(2),
        command(7),
        ticks(2),
        switch(1, 13, 9),
        resize(0, 60, 40),
        command(7, arg_num(1)),
        hook(1, 0, 0, 37, 23, 13, 9),
        ticks(3),
        switch(0, 0, 0),
        draw(0, 0, 0, 37, 23, (0, 0, 0)),
        resize(1, 40, 30),
        command(7, arg_text("flake3")),
        command(7, arg_num(0)),
        ticks(2, ms=2**31 - 1),
        ticks(2, ms=100),
        command(8),
        command(8))
    seeds["reloads-in-use"] = events(
        PLAIN, 5,
        set_up(0, 0, 0, count=3),
        set_up(0, 1, 0, count=3, from_top=True),
        ticks(2),
        replace_image("flake3", "screen"),
        command(0, arg_text("flake3"), arg_num(0)),
        ticks(3),
        replace_image("flake3", "zero-wide"),
        command(0, arg_text("flake3"), arg_num(0)),
        ticks(2),
        replace_image("flake3", "wide"),
        command(0, arg_text("flake3"), arg_num(0)),
        command(2, arg_num(0), arg_num(0), arg_num(2), arg_num(200)),
        ticks(2),
        command(9, arg_num(-1), arg_num(-2)),
        command(9, arg_num(0), arg_num(-1)),
        command(2, arg_num(0), arg_num(1), arg_num(1), arg_num(200)),
        ticks(2))
    seeds["heap-failures"] = events(
        PLAIN, 6,
        fail_heap_after(0),
        set_up(0, 0, 0, region=1, count=3),
        fail_heap_after(1),
        set_up(1, 1, 1, region=2, mask="flake16", x=3, y=3, opacity=7, count=2),
        fail_heap_after(2),
        command(1, arg_num(3)),
        command(6),
        ticks(2),
        recreate(),
        set_up(0, 0, 0),
        ticks(1))
    seeds["every-command-edges"] = events(
        PLAIN, 7,
        *[command(n) for n in range(10)],
        *[command(n, arg_num(-1), arg_num(16), arg_num(2**31 - 1), arg_num(-(2**31)), arg_num(256))
          for n in range(10)],
        command_any_number(10),
        command_any_number(-1),
        command_any_number(2**31 - 1),
        command(0, arg_other(1, 0), arg_num(0)),
        command(2, arg_num_var(0), arg_num_ref(0), arg_num(257), arg_num(0), arg_num(1)),
        command(3, arg_num(0), arg_num(1), arg_num(0)),
        set_up(15, 15, 2, count=16),
        command(3, arg_num(15), arg_num(0), arg_num(15), arg_num(1)),
        hook_unknown(-1, 0, 0, 37, 23),
        hook_unknown(99999, 0, 0, 37, 23),
        ticks(2),
        replay_random(0, 0xFFFFFFFF, 0x80000000),
        ticks(2))
    return seeds


# ---- fuzz_image_records ----

RAMP = [0] + [(i + 1) * 255 // 100 for i in range(1, 100)]


def alpha_stream(alpha):
    """The alpha code of the bytes (each must be 0, 255 or a ramp value)."""
    bits = []
    for a in alpha:
        if a == 0:
            bits.append(0)
        elif a == 255:
            bits += [1, 1]
        else:
            b = RAMP.index(a)
            bits += [1, 0] + [(b >> (6 - k)) & 1 for k in range(7)]
    stream = bytearray((len(bits) + 7) // 8)
    for i, bit in enumerate(bits):
        if bit:
            stream[i // 8] |= 0x80 >> (i % 8)
    return bytes(stream), len(bits)


def pattern(width, height):
    return [(0, 255, RAMP[50], RAMP[3], 0, RAMP[99])[(x * 7 + y * 3) % 6]
            for y in range(height) for x in range(width)]


def stream_record(width, height, alpha=None, bit_count=None, lie_packed=None):
    stream, bits = alpha_stream(alpha if alpha is not None else pattern(width, height))
    mode = 1 | (2 if lie_packed is not None else 0)
    out = u8(mode) + num(width) + num(height) + num(bits if bit_count is None else bit_count)
    out += u16(len(stream)) + stream
    if lie_packed is not None:
        out += num(lie_packed)
    return out


def raw_record(width, height, bit_count, packed):
    return u8(0) + num(width) + num(height) + num(bit_count) + u16(len(packed)) + packed


def load(slot, second=False):
    return u8(0x80 if second else 0) + num(slot)


def region(layer, x=None, y=None, opacity=None, second=False):
    form = (1 if x is not None else 0) | (2 if opacity is not None else 0)
    out = u8(0x82 if second else 2) + num(layer) + u8(form)
    if x is not None:
        out += num(x) + num(y)
    if opacity is not None:
        out += num(opacity)
    return out


def group(layer, slot, count, opacity, from_top=False):
    return u8(0x44 if from_top else 4) + num(layer) + num(slot) + u8(count - 1) + num(opacity)


def show(layer, on=True):
    return u8(5) + num(layer) + u8(1 if on else 0)


def clip(layer, x, y, w, h):
    return u8(6) + b"".join(num(v) for v in (layer, x, y, w, h))


def run(frames, stop=False):
    return u8(0x47 if stop else 7) + u8(frames - 1)


def image_seeds():
    seeds = {}
    seeds["flake-behind-mask"] = (
        u8(0x08) + stream_record(5, 4) + stream_record(12, 9)
        + load(0) + region(3, second=True) + region(3, 20, 10, 200, second=True)
        + group(1, 0, 6, 256) + show(1) + show(3) + run(4, stop=True))
    seeds["large-mask-off-screen"] = (
        u8(0x08) + stream_record(3, 3) + stream_record(60, 40)
        + load(5) + region(9, -7, -3, second=True) + group(2, 5, 8, 300) + show(2) + show(9)
        + clip(2, -10, -10, 100, 100) + run(3) + region(9, 30, 20, 0, second=True) + run(2))
    seeds["short-stream"] = (
        u8(0) + stream_record(8, 8, bit_count=5) + load(0) + region(0, 0, 0) + group(0, 0, 3, 128)
        + show(0) + run(2))
    seeds["past-ramp"] = (
        u8(0) + raw_record(4, 2, 72, zlib.compress(bytes([0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE, 0xFF, 0xFF])))
        + load(1) + region(1) + group(0, 1, 2, 256) + show(0) + show(1) + run(2))
    seeds["lying-headers"] = (
        u8(0x08) + stream_record(4, 4, lie_packed=2**31 - 1) + raw_record(0, 5, 16, b"\x78\x9c")
        + load(0) + load(1, second=True) + region(2) + region(2, second=True)
        + region(4, 1, 1, 2**31 - 1) + group(4, 0, 1, 1) + show(4) + run(1))
    seeds["overflowing-size"] = (
        u8(0x08) + raw_record(65537, 65537, 8, zlib.compress(b"\xff" * 4))
        + raw_record(65536, 65536, 2**31 - 1, b"")
        + load(0) + load(1, second=True) + region(0) + region(0, second=True))
    seeds["tiny-screens"] = (
        u8(0x02) + stream_record(2, 2) + load(0) + region(0, 7, 3) + group(0, 0, 4, 256) + show(0) + run(3)
        + region(0, -1, -1) + run(1, stop=True))
    return seeds


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    for target, seeds in (("fuzz_engine_events", event_seeds()), ("fuzz_image_records", image_seeds())):
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, "seed-" + name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
