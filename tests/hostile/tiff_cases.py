#!/usr/bin/env python3
"""Writes the hostile TIFF files into OUTDIR, with OUTDIR/tiff-cases.tsv naming each.

Usage: tiff_cases.py OUTDIR

Each file is built here byte by byte (not by libtiff), so that its directory can lie:
truncated files, offsets past the end, absurd counts and sizes, directories that loop,
strips whose coded bytes are garbage. Each line of tiff-cases.tsv holds, tab-separated:
  file      the file name in OUTDIR
  page      the page to read, from 1
  expect    refuse - must raise a clear error ("Cannot decode TIFF: ..." or the file's
                     own "Cannot read file ...")
            decode - must decode, to the size given
            either - may do either (libtiff's verdict on damaged coded bytes)
  width, height   the size a decode must give ("-" when not fixed)
  note      what the case is about
Deterministic; Python standard library only. Also used for the seeds of fuzz_tiff_reader.
"""

import os
import struct
import sys
import zlib

SHORT, LONG, RATIONAL = 3, 4, 5
BYTE = 1
ASCII = 2
LONG8 = 16

WIDTH, LENGTH, BITS, COMPRESSION, PHOTOMETRIC = 256, 257, 258, 259, 262
STRIP_OFFSETS, SAMPLES, ROWS_PER_STRIP, STRIP_BYTES = 273, 277, 278, 279
PLANAR, COLOUR_MAP, TILE_WIDTH, TILE_LENGTH, TILE_OFFSETS, TILE_BYTES = 284, 320, 322, 323, 324, 325
EXTRA_SAMPLES, ORIENTATION = 338, 274


def classic(tags, blocks, big_endian=False, next_ifd=0, block_tags=(STRIP_OFFSETS, STRIP_BYTES)):
    """A classic TIFF file: header, the blocks' coded bytes, then one directory.

    `tags` maps a tag to (type, [values]); the offsets and byte counts of `blocks` are
    filled in under `block_tags` unless `tags` names them itself. Values of more than
    4 bytes go after the directory."""
    order = ">" if big_endian else "<"
    head = (b"MM" if big_endian else b"II") + struct.pack(order + "H", 42)
    body = bytearray()
    offsets = []
    for block in blocks:
        offsets.append(8 + len(body))
        body += block
        if len(body) % 2:
            body += b"\0"
    tags = dict(tags)
    offsets_tag, bytes_tag = block_tags
    tags.setdefault(offsets_tag, (LONG, offsets))
    tags.setdefault(bytes_tag, (LONG, [len(b) for b in blocks]))
    ifd_offset = 8 + len(body)
    entries = sorted(tags.items())
    ifd_size = 2 + 12 * len(entries) + 4
    extra = bytearray()
    packed_entries = bytearray()
    sizes = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8}
    codes = {BYTE: "B", ASCII: "B", SHORT: "H", LONG: "I"}
    for tag, (kind, values) in entries:
        if kind == RATIONAL:
            data = b"".join(struct.pack(order + "II", n, d) for n, d in values)
        else:
            data = struct.pack(order + codes[kind] * len(values), *values)
        count = len(values)
        if len(data) <= 4:
            value = data.ljust(4, b"\0")
        else:
            value = struct.pack(order + "I", ifd_offset + ifd_size + len(extra))
            extra += data
            if len(extra) % 2:
                extra += b"\0"
        packed_entries += struct.pack(order + "HHI", tag, kind, count) + value
    ifd = struct.pack(order + "H", len(entries)) + packed_entries + struct.pack(order + "I", next_ifd)
    header = head + struct.pack(order + "I", ifd_offset)
    return bytes(header + body + ifd + extra)


def rgb_tags(width, height, rows, compression=1, bits=8):
    return {WIDTH: (LONG, [width]), LENGTH: (LONG, [height]), BITS: (SHORT, [bits] * 3),
            COMPRESSION: (SHORT, [compression]), PHOTOMETRIC: (SHORT, [2]), SAMPLES: (SHORT, [3]),
            ROWS_PER_STRIP: (LONG, [rows])}


def pattern(width, height, samples=3):
    return bytes((x * 7 + y * 3 + s * 50) % 256 for y in range(height) for x in range(width) for s in range(samples))


def good_rgb(width=16, height=12, rows=4, compression=1):
    """A valid RGB file in strips, uncompressed or deflate (8)."""
    raw = pattern(width, height)
    row = width * 3
    strips = [raw[y * row:(y + rows) * row] for y in range(0, height, rows)]
    if compression == 8:
        strips = [zlib.compress(s) for s in strips]
    return classic(rgb_tags(width, height, rows, compression), strips)


def good_tiled(width=40, height=20):
    raw = pattern(width, height)
    tiles = []
    for ty in range(0, height, 16):
        for tx in range(0, width, 16):
            tile = bytearray()
            for y in range(ty, ty + 16):
                for x in range(tx, tx + 16):
                    tile += raw[(y * width + x) * 3:(y * width + x) * 3 + 3] if x < width and y < height else b"\0\0\0"
            tiles.append(zlib.compress(bytes(tile)))
    tags = rgb_tags(width, height, 0, 8)
    del tags[ROWS_PER_STRIP]
    tags[TILE_WIDTH] = (LONG, [16])
    tags[TILE_LENGTH] = (LONG, [16])
    return classic(tags, tiles, block_tags=(TILE_OFFSETS, TILE_BYTES))


def cases():
    """(name, bytes, page, expect, width, height, note) of every hostile file."""
    good = good_rgb()
    out = [
        ("good-rgb.tif", good, 1, "decode", 16, 12, "a valid file the others are damaged from"),
        ("good-deflate.tif", good_rgb(compression=8), 1, "decode", 16, 12, "valid, deflate strips"),
        ("good-tiled.tif", good_tiled(), 1, "decode", 40, 20, "valid, deflate tiles"),
        ("header-only.tif", good[:4], 1, "refuse", None, None, "the signature alone"),
        ("no-directory.tif", good[:8], 1, "refuse", None, None, "a header naming a directory past the end"),
        ("half-directory.tif", good[:len(good) - 40], 1, "refuse", None, None, "the directory cut short"),
    ]
    for cut in (150, 300, 500):
        out.append(("truncated-%d.tif" % cut, good_rgb(compression=8)[:cut], 1, "refuse", None, None,
                    "a deflate file cut at byte %d" % cut))
    tags = rgb_tags(16, 12, 4)
    out += [
        ("strip-offset-past-end.tif", classic({**tags, STRIP_OFFSETS: (LONG, [8, 200, 0x7FFFFFF0])},
                                              [pattern(16, 4)] * 3), 1, "refuse", None, None,
         "a strip said to lie at 2 GB in a small file"),
        ("strip-count-past-end.tif", classic({**tags, STRIP_BYTES: (LONG, [192, 192, 0xFFFFFFF0])},
                                             [pattern(16, 4)] * 3), 1, "refuse", None, None,
         "a strip of 4 GB"),
        ("too-few-strips.tif", classic(tags, [pattern(16, 4)]), 1, "either", 16, 12,
         "three strips needed, one given (libtiff reads the missing ones as empty)"),
        ("deflate-bomb.tif", classic(rgb_tags(1000000, 1000000, 1000000, 8), [zlib.compress(b"\0" * 1000)]), 1,
         "refuse", None, None, "3 TB of pixels declared from 20 coded bytes"),
        ("wide-bomb.tif", classic(rgb_tags(0x7FFFFFFF, 1, 1, 8), [zlib.compress(b"\0" * 1000)]), 1,
         "refuse", None, None, "a row of 6 GB"),
        ("huge-tiles.tif", classic({**{k: v for k, v in tags.items() if k != ROWS_PER_STRIP},
                                    TILE_WIDTH: (LONG, [65536]), TILE_LENGTH: (LONG, [65536])},
                                   [b"\0" * 64], block_tags=(TILE_OFFSETS, TILE_BYTES)), 1, "refuse", None, None,
         "one tile of 12 GB"),
        ("zero-width.tif", classic({**tags, WIDTH: (LONG, [0])}, [b""]), 1, "refuse", None, None, "no columns"),
        ("zero-rows-per-strip.tif", classic({**tags, ROWS_PER_STRIP: (LONG, [0])}, [pattern(16, 12)]), 1,
         "either", 16, 12, "RowsPerStrip 0 (libtiff takes the whole picture)"),
        ("bits-zero.tif", classic({**tags, BITS: (SHORT, [0, 0, 0])}, [pattern(16, 4)] * 3), 1, "refuse",
         None, None, "samples of 0 bits"),
        ("bits-three.tif", classic({**tags, BITS: (SHORT, [3, 3, 3])}, [pattern(16, 4)] * 3), 1, "refuse",
         None, None, "samples of 3 bits"),
        ("samples-zero.tif", classic({**tags, SAMPLES: (SHORT, [0])}, [pattern(16, 4)] * 3), 1, "refuse",
         None, None, "no samples a pixel"),
        ("samples-many.tif", classic({**tags, SAMPLES: (SHORT, [65535]), BITS: (SHORT, [8])}, [pattern(16, 4)] * 3),
         1, "refuse", None, None, "65535 samples a pixel"),
        ("palette-without-map.tif", classic({**tags, PHOTOMETRIC: (SHORT, [3]), SAMPLES: (SHORT, [1]),
                                             BITS: (SHORT, [8])}, [pattern(16, 4, 1)] * 3), 1, "either", 16, 12,
         "a palette picture with no colour map (libtiff reads it as grey)"),
        ("lzw-garbage.tif", classic(rgb_tags(16, 12, 4, 5), [bytes(range(7, 200))] * 3), 1, "either", 16, 12,
         "LZW strips of garbage"),
        ("deflate-garbage.tif", classic(rgb_tags(16, 12, 4, 8), [bytes(range(3, 90))] * 3), 1, "refuse", None, None,
         "deflate strips of garbage"),
        ("jpeg-garbage.tif", classic({**rgb_tags(16, 16, 16, 7), PHOTOMETRIC: (SHORT, [6])},
                                     [b"\xff\xd8" + bytes(range(40, 140))]), 1, "refuse", None, None,
         "JPEG strips of garbage"),
        ("packbits-overrun.tif", classic(rgb_tags(16, 12, 4, 32773), [b"\x7f" + b"\1" * 10] * 3), 1, "either", 16, 12,
         "PackBits runs longer than their bytes"),
        ("loop-directory.tif", classic(tags, [pattern(16, 4)] * 3, next_ifd=0), 2, "refuse", None, None,
         "page 2 of a file of one page"),
    ]
    # A directory whose next directory is itself: page 2 must end, not loop.
    looped = bytearray(good)
    ifd_offset = struct.unpack("<I", looped[4:8])[0]
    count = struct.unpack("<H", looped[ifd_offset:ifd_offset + 2])[0]
    looped[ifd_offset + 2 + 12 * count:ifd_offset + 6 + 12 * count] = struct.pack("<I", ifd_offset)
    out.append(("self-loop.tif", bytes(looped), 2, "refuse", None, None, "a directory naming itself next"))
    out.append(("self-loop-first.tif", bytes(looped), 1, "decode", 16, 12, "its first page still reads"))
    big_count = bytearray(good)
    big_count[ifd_offset:ifd_offset + 2] = struct.pack("<H", 65535)
    out.append(("entry-count-past-end.tif", bytes(big_count), 1, "refuse", None, None, "65535 entries in a small file"))
    bigtiff = b"II+\0" + struct.pack("<HHQ", 8, 0, 0xFFFFFFFFFFFFFF00)
    out.append(("bigtiff-directory-far.tif", bigtiff, 1, "refuse", None, None, "a BigTIFF directory at 2^64 - 256"))
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    lines = []
    for name, data, page, expect, width, height, note in cases():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        lines.append("\t".join([name, str(page), expect, str(width or "-"), str(height or "-"), note]))
    with open(os.path.join(outdir, "tiff-cases.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
