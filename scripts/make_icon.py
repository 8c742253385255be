#!/usr/bin/env python3
"""Draws the application icon: a 3 x 3 grid of coloured squares on black, 32 x 32.

Writes resources/mosaic.bmp (24-bit, uncompressed) and resources/mosaic.png (the same
pixels, for the desktop's icon theme). Only the standard library is used.

    python3 scripts/make_icon.py [output-folder]
"""
import os
import struct
import sys
import zlib

SIDE = 32
SQUARE = 8   # each coloured square
GAP = 2      # black between the squares and around them
CHECKER = 2  # cell size of the checkered square

RED, YELLOW, GREEN = (255, 0, 0), (255, 255, 0), (0, 255, 0)
CYAN, BLUE, MAGENTA = (0, 255, 255), (0, 0, 255), (255, 0, 255)
DARK_GREEN, LIGHT_GREY, BLACK = (0, 128, 0), (192, 192, 192), (0, 0, 0)
CHECKERED = "checker"  # red and yellow

GRID = [
    [RED, YELLOW, GREEN],
    [CYAN, BLUE, MAGENTA],
    [CHECKERED, DARK_GREEN, LIGHT_GREY],
]


def pixel(x, y):
    """The (r, g, b) colour at x, y, with y counted from the top."""
    column, across = divmod(x - GAP, SQUARE + GAP)
    row, down = divmod(y - GAP, SQUARE + GAP)
    if x < GAP or y < GAP or across >= SQUARE or down >= SQUARE or column > 2 or row > 2:
        return BLACK
    colour = GRID[row][column]
    if colour == CHECKERED:
        return RED if (across // CHECKER + down // CHECKER) % 2 == 0 else YELLOW
    return colour


def rows():
    return [[pixel(x, y) for x in range(SIDE)] for y in range(SIDE)]


def bmp_bytes(picture):
    row_size = (SIDE * 3 + 3) // 4 * 4
    data = bytearray()
    for line in reversed(picture):  # BMP rows run bottom-up
        for r, g, b in line:
            data += bytes((b, g, r))
        data += bytes(row_size - SIDE * 3)
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(data), 0, 0, header_size)
    info_header = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 24, 0, len(data),
                              3780, 3780, 0, 0)
    return file_header + info_header + bytes(data)


def png_bytes(picture):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = bytearray()
    for line in picture:
        raw.append(0)  # no filter
        for colour in line:
            raw += bytes(colour)
    header = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    picture = rows()
    with open(os.path.join(folder, "mosaic.bmp"), "wb") as out:
        out.write(bmp_bytes(picture))
    with open(os.path.join(folder, "mosaic.png"), "wb") as out:
        out.write(png_bytes(picture))


if __name__ == "__main__":
    main()
