#!/usr/bin/python3
"""Checks what the installed programs wrote, with nothing but Python.

picture.py blooms FILE WxH        a PNG or XWD of that size showing blooms
picture.py apng FILE N LAST.png   an animated PNG of N frames ending on LAST
picture.py mp4 FILE               an MP4 whose top-level boxes fill the file
"""
import struct
import sys
import zlib


def fail(message):
    sys.exit("FAIL: " + message)


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG")
    at = 8
    while at + 12 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + size]
        at += 12 + size


def unfilter(raw, width, height, channels):
    """The rows of 8-bit pixels, filters undone."""
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                fail("bad PNG filter %d" % kind)
        rows.append(line)
        previous = line
    return rows


def header(data):
    kinds = dict((k, v) for k, v in chunks(data) if k == b"IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", kinds[b"IHDR"])
    if depth != 8 or colour not in (2, 6) or interlace:
        fail("a PNG this check does not read (depth %d, colour type %d)" % (depth, colour))
    return width, height, 3 if colour == 2 else 4


def png_pixels(data):
    """Width, height and the RGB triples of a still PNG."""
    width, height, channels = header(data)
    raw = zlib.decompress(b"".join(v for k, v in chunks(data) if k == b"IDAT"))
    rows = unfilter(raw, width, height, channels)
    return width, height, [tuple(r[x * channels:x * channels + 3]) for r in rows for x in range(width)]


def xwd_pixels(data):
    """Width, height and the RGB triples of a true-colour XWD dump."""
    fields = struct.unpack(">25I", data[:100])
    size, version, width, height = fields[0], fields[1], fields[4], fields[5]
    order, bpp, line = fields[7], fields[11], fields[12]
    masks, ncolours = fields[14:17], fields[19]
    if version != 7 or bpp != 32:
        fail("an XWD dump this check does not read")
    at = size + 12 * ncolours
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    pixels = []
    for y in range(height):
        row = data[at + y * line:at + y * line + 4 * width]
        for (value,) in struct.iter_unpack(">I" if order else "<I", row):
            pixels.append(tuple((value & m) >> s for m, s in zip(masks, shifts)))
    return width, height, pixels


def blooms(path, size):
    data = open(path, "rb").read()
    width, height, pixels = (png_pixels if data[:4] == b"\x89PNG" else xwd_pixels)(data)
    if "%dx%d" % (width, height) != size:
        fail("%s is %dx%d, not %s" % (path, width, height, size))
    black = sum(1 for p in pixels if p == (0, 0, 0))
    lit = sum(1 for p in pixels if max(p) > 50)
    colours = len(set(pixels))
    # Trails of many hues on a mostly black ground.
    if not (black * 2 > len(pixels) and lit * 500 > len(pixels) and colours >= 20):
        fail("%s shows no blooms: %d black, %d lit, %d colours" % (path, black, lit, colours))


def apng(path, frames, last):
    data = open(path, "rb").read()
    width, height, channels = header(data)
    if channels != 3:
        fail("the clip is not RGB")
    canvas = [bytearray(3 * width) for _ in range(height)]
    shown, control, parts = 0, None, []

    def paint():
        w, h, x0, y0 = control[1:5]
        if control[7] != 0 or control[8] != 0:
            fail("frame %d disposes or blends, which this check does not do" % control[0])
        rows = unfilter(zlib.decompress(b"".join(parts)), w, h, 3)
        for y, row in enumerate(rows):
            canvas[y0 + y][3 * x0:3 * (x0 + w)] = row

    declared = None
    for kind, body in chunks(data):
        if kind == b"acTL":
            declared = struct.unpack(">II", body)[0]
        elif kind == b"fcTL":
            if control is not None:
                paint()
                shown += 1
            control, parts = struct.unpack(">IIIIIHHBB", body), []
        elif kind in (b"IDAT", b"fdAT") and control is not None:
            parts.append(body if kind == b"IDAT" else body[4:])
    if control is not None:
        paint()
        shown += 1
    if declared != int(frames) or shown != int(frames):
        fail("%s holds %s frames (%d read), not %s" % (path, declared, shown, frames))
    lw, lh, expected = png_pixels(open(last, "rb").read())
    got = [tuple(r[x * 3:x * 3 + 3]) for r in canvas for x in range(width)]
    if (lw, lh) != (width, height) or got != expected:
        fail("the clip's last frame is not the run's PNG")


def mp4(path):
    data = open(path, "rb").read()
    at, kinds = 0, []
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
        if size < 8 or at + size > len(data):
            fail("%s: a box runs past the end at %d" % (path, at))
        kinds.append(kind)
        at += size
    if at != len(data) or kinds[:1] != [b"ftyp"] or b"moov" not in kinds or b"mdat" not in kinds:
        fail("%s is not a whole MP4: boxes %s" % (path, kinds))


if __name__ == "__main__":
    commands = {"blooms": (blooms, 2), "apng": (apng, 3), "mp4": (mp4, 1)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        sys.exit(__doc__)
    commands[sys.argv[1]][0](*sys.argv[2:])
