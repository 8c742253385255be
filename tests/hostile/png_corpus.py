"""The PNG files of the hostile-file corpus: read as mosaic-cut reads them (their rows,
the kind told by the content), valid files of every colour type beside damaged ones:
truncated, bad CRCs, palette indices past the palette, declared sizes no file of theirs
could hold (decompression bombs), impossible headers.

The files are written byte by byte here (zlib only compresses), so each can lie in any
field; the reference pixels of the valid ones come from the generator itself.
"""

import struct
import zlib

import picture_files as pf

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
SAMPLES = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
# Adam7: (first x, first y, x step, y step) of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, body, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def packed_row(samples, depth):
    """One row of sample values as the file stores them, after its filter byte (0)."""
    if depth == 16:
        return b"\0" + b"".join(struct.pack(">H", v) for v in samples)
    if depth == 8:
        return b"\0" + bytes(samples)
    out = bytearray()
    per_byte = 8 // depth
    for i in range(0, len(samples), per_byte):
        byte = 0
        for j, v in enumerate(samples[i:i + per_byte]):
            byte |= v << (8 - depth * (j + 1))
        out.append(byte)
    return b"\0" + bytes(out)


def raw_rows(pixels, depth, interlace):
    """The filtered rows of `pixels` (rows of tuples of samples), in Adam7 passes when
    interlaced."""
    height, width = len(pixels), len(pixels[0])
    if not interlace:
        return b"".join(packed_row([s for px in row for s in px], depth) for row in pixels)
    out = b""
    for x0, y0, dx, dy in ADAM7:
        for y in range(y0, height, dy):
            row = [s for x in range(x0, width, dx) for s in pixels[y][x]]
            if row:
                out += packed_row(row, depth)
    return out


def png_file(pixels, depth, colour_type, interlace=False, palette=None, trns=None, before=(), after=(),
             width=None, height=None, idat=None, iend=True):
    """A PNG file of `pixels`; `before`/`after` are chunks put before and after IDAT, and
    `width`, `height` and `idat` lie in the header and the compressed data."""
    h = len(pixels) if height is None else height
    w = len(pixels[0]) if width is None else width
    out = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 1 if interlace else 0))
    out += b"".join(before)
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = zlib.compress(raw_rows(pixels, depth, interlace)) if idat is None else idat
    out += chunk(b"IDAT", data)
    out += b"".join(after)
    if iend:
        out += chunk(b"IEND", b"")
    return out


def chunk_offsets(data):
    """(offset of the length field, length, type) of each chunk."""
    at, found = 8, []
    while at + 12 <= len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        found.append((at, length, data[at + 4:at + 8]))
        at += 12 + length
    return found


def with_bad_crc(data, kind):
    at, length, _ = next(c for c in chunk_offsets(data) if c[2] == kind)
    crc_at = at + 8 + length
    out = bytearray(data)
    out[crc_at] ^= 0x5A
    return bytes(out)


def png_cases(c):
    add = c.add
    refused = "Cannot decode PNG"

    def rows_case(name, data, expect, message=refused, **kw):
        add(name, data, expect, reader="rows", message=message, **kw)

    w, h = 13, 7
    colours = pf.pixels_of(w, h)
    alpha = [[(x * 40 + y * 17) & 255 for x in range(w)] for y in range(h)]
    rgba = [[(*colours[y][x], alpha[y][x]) for x in range(w)] for y in range(h)]
    opaque = [[255] * w for _ in range(h)]
    rgba8 = png_file(rgba, 8, RGBA)
    rows_case("png-rgba8.png", rgba8, "decode", reference=colours, alpha=alpha, note="RGBA, 8 bits")
    rows_case("png-rgb8-adam7.png", png_file([[px for px in row] for row in colours], 8, RGB, interlace=True),
              "decode", reference=colours, alpha=opaque, note="RGB, interlaced")
    grey = [[((x + 2 * y) % 4,) for x in range(w)] for y in range(h)]
    rows_case("png-grey2.png", png_file(grey, 2, GREY), "decode",
              reference=[[(v * 85,) * 3 for (v,) in row] for row in grey], alpha=opaque,
              note="2-bit grey, widened to 8 bits")
    palette = pf.palette_of(16)
    indices = [[((x + 3 * y) % 16,) for x in range(w)] for y in range(h)]
    palette_alphas = bytes((i * 30) & 255 for i in range(10))
    rows_case("png-palette4-trns.png", png_file(indices, 4, PALETTE, palette=palette, trns=palette_alphas), "decode",
              reference=[[palette[i] for (i,) in row] for row in indices],
              alpha=[[palette_alphas[i] if i < 10 else 255 for (i,) in row] for row in indices],
              note="4-bit palette with alphas for its first 10 entries")
    grey8 = [[((x * 20 + y) & 255,) for x in range(w)] for y in range(h)]
    key = grey8[0][0][0]
    rows_case("png-grey8-trns.png", png_file(grey8, 8, GREY, trns=struct.pack(">H", key)), "decode",
              reference=[[(v,) * 3 for (v,) in row] for row in grey8],
              alpha=[[0 if v == key else 255 for (v,) in row] for row in grey8],
              note="grey with a transparent value: an alpha channel")
    rows_case("png-rgb16.png", png_file([[(v * 257 + 1, v * 3, 65535 - v) for v in range(w)] for _ in range(h)], 16,
                                        RGB), "decode", size=(w, h), note="16-bit RGB")
    rows_case("png-grey-alpha16-adam7.png",
              png_file([[(x * 5000, y * 9000) for x in range(w)] for y in range(h)], 16, GREY_ALPHA, interlace=True),
              "decode", size=(w, h), note="16-bit grey and alpha, interlaced")
    rows_case("png-text-after-pixels.png",
              png_file(rgba, 8, RGBA, after=[chunk(b"tEXt", b"Comment\0after the pixels")]), "decode",
              reference=colours, alpha=alpha, note="an ancillary chunk after IDAT")
    split = zlib.compress(raw_rows(rgba, 8, False))
    idats = b"".join(chunk(b"IDAT", split[i:i + 7]) for i in range(0, len(split), 7))
    rows_case("png-idat-in-pieces.png", SIGNATURE + rgba8[8:33] + idats + chunk(b"IEND", b""), "decode",
              reference=colours, alpha=alpha, note="the pixels in IDAT chunks of 7 bytes")

    for point in sorted({8, 16, 30, 33, 40, 60, len(rgba8) // 2, len(rgba8) - 13, len(rgba8) - 5, len(rgba8) - 1}):
        rows_case("png-truncated-at-%d.png" % point, rgba8[:point], "refuse",
                  note="truncated at byte %d of %d" % (point, len(rgba8)))
    rows_case("png-no-iend.png", png_file(rgba, 8, RGBA, iend=False), "refuse",
              note="the file ends after its pixels, without IEND")
    for kind in (b"IHDR", b"IDAT", b"IEND"):
        rows_case("png-bad-crc-%s.png" % kind.decode().lower(), with_bad_crc(rgba8, kind), "refuse",
                  note="a CRC error in " + kind.decode())
    rows_case("png-bad-crc-text.png",
              with_bad_crc(png_file(rgba, 8, RGBA, before=[chunk(b"tEXt", b"Title\0damaged")]), b"tEXt"), "refuse",
              message=refused, note="a CRC error in an ancillary chunk")
    past = [[(x % 5,) for x in range(w)] for _ in range(h)]
    rows_case("png-palette-index-past-palette.png", png_file(past, 4, PALETTE, palette=pf.palette_of(3)), "refuse",
              message="is past the palette's 3 entries", note="indices 3 and 4 into a palette of 3")
    tiny = zlib.compress(b"\0" * 64)
    rows_case("png-bomb-60000.png", png_file([[(0, 0, 0)]], 8, RGB, width=60000, height=60000, idat=tiny), "refuse",
              message="too short for a picture of 60000 × 60000 pixels",
              note="60000 x 60000 declared (10 GB), a few bytes of pixels")
    rows_case("png-bomb-60000-adam7.png",
              png_file([[(0, 0, 0, 0)]], 16, RGBA, interlace=True, width=60000, height=60000, idat=tiny), "refuse",
              message="too short for a picture of 60000 × 60000 pixels", note="an interlaced bomb, 28 GB declared")
    rows_case("png-width-zero.png", png_file([[(1,)]], 8, GREY, width=0), "refuse",
              note="a width of 0")
    rows_case("png-too-wide.png", png_file([[(1,)]], 8, GREY, width=70000), "refuse", message="user limit",
              note="wider than any picture")
    rows_case("png-depth-3.png", png_file([[(1,)]], 3, GREY), "refuse", note="a depth of 3 bits")
    rows_case("png-palette-without-plte.png", png_file(indices, 4, PALETTE), "refuse",
              note="a palette picture without PLTE")
    damaged = bytearray(zlib.compress(raw_rows(rgba, 8, False)))
    damaged[5] ^= 0xFF
    damaged[9] ^= 0xFF
    rows_case("png-bad-deflate.png", png_file(rgba, 8, RGBA, idat=bytes(damaged)), "refuse",
              note="damaged compressed data under a good CRC")
    rows_case("png-trns-past-palette.png", png_file(indices, 4, PALETTE, palette=palette, trns=b"\x10" * 40),
              "either", size=(w, h), note="tRNS longer than the palette")
    rows_case("png-plte-300-entries.png", png_file(indices, 8, PALETTE, palette=pf.palette_of(300)), "either",
              note="a palette of 300 entries")
    profile_bomb = zlib.compress(struct.pack(">I", 40 << 20) + b"\0" * (40 << 20), 9)
    rows_case("png-iccp-bomb.png", png_file(rgba, 8, RGBA, before=[chunk(b"iCCP", b"bomb\0\0" + profile_bomb)]),
              "either", size=(w, h), note="a colour profile that inflates to 40 MB")
