#!/usr/bin/env python3
"""Writes the hostile-file corpus into OUTDIR, with OUTDIR/corpus.tsv describing each file.

Usage: make_corpus.py OUTDIR

Deterministic: the same files on every run. Each line of corpus.tsv holds, tab-separated:
  file        the file name in OUTDIR (its extension chooses the loader)
  expect      decode  - must decode, to the given size and reference pixels
              refuse  - must be refused with a clear error, the previous picture kept
              either  - may do either; a decoded picture must have the given size
  width, height   the size a decode must give ("-" when not fixed)
  reference   a P5/P6/P7 file of the exact expected pixels ("-" when none)
  tolerance   the largest difference allowed per channel against the reference
  message     a text the error message must contain ("{file}" stands for the file name)
  note        what the case is about
  probes      pixels a decode must have, "x,y=r,g,b,a" separated by ";" ("-" when none)
  reader      window - opened as the main window opens a file (by its extension)
              rows   - read as mosaic-cut reads it: its kind told by its first bytes,
                       its rows read top-down
BMP, icon and metafile pixels come from the generator itself; JPEG references from
libjpeg-turbo's djpeg run with -strict, whose verdict also decides whether a damaged
JPEG must decode or be refused.
"""

import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_files as pf  # noqa: E402
import png_corpus  # noqa: E402

FILE = "{file}"


class Corpus:
    def __init__(self, outdir):
        self.outdir = outdir
        self.rows = []
        self.names = set()

    def add(self, name, data, expect, size=None, reference=None, alpha=None, tolerance=0, message=FILE, note="",
            probes=(), reader="window"):
        assert name not in self.names, name
        self.names.add(name)
        with open(os.path.join(self.outdir, name), "wb") as f:
            f.write(data)
        ref = "-"
        if reference is not None:
            ref = name + (".ref.pam" if alpha is not None else ".ref.ppm")
            with open(os.path.join(self.outdir, ref), "wb") as f:
                f.write(pf.pam_rgba(reference, alpha) if alpha is not None else pf.ppm(reference))
            if size is None:
                size = (len(reference[0]) if reference else 0, len(reference))
        w, h = size if size is not None else ("-", "-")
        probe_text = ";".join("%d,%d=%d,%d,%d,%d" % (x, y, *rgba) for (x, y), rgba in probes) or "-"
        self.rows.append((name, expect, str(w), str(h), ref, str(tolerance), message, note, probe_text, reader))

    def add_reference_file(self, name, data, expect, reference_name, size, message=FILE, note=""):
        assert name not in self.names, name
        self.names.add(name)
        with open(os.path.join(self.outdir, name), "wb") as f:
            f.write(data)
        w, h = size if size is not None else ("-", "-")
        self.rows.append((name, expect, str(w), str(h), reference_name or "-", "0", message, note, "-", "window"))

    def write_manifest(self):
        with open(os.path.join(self.outdir, "corpus.tsv"), "w", encoding="utf-8") as f:
            for row in self.rows:
                f.write("\t".join(row) + "\n")


def truncations(data, points):
    """Cut points that are inside the file, without repeats."""
    return sorted({p for p in points if 0 < p < len(data)})


# ----------------------------------------------------------------------------- BMP

def bmp_cases(c):
    add = c.add
    # Every bit depth and header version, odd widths so that every row is padded.
    for bits in (1, 4, 8):
        data, px = pf.bmp_indexed(13, 7, bits)
        add(f"bmp-{bits}bit.bmp", data, "decode", reference=px, note=f"{bits}-bit palette")
        data, px = pf.bmp_indexed(9, 5, bits, top_down=True)
        add(f"bmp-{bits}bit-top-down.bmp", data, "decode", reference=px, note="negative height: rows top-down")
        data, px = pf.bmp_indexed(11, 6, bits, version=2)
        add(f"bmp-{bits}bit-os2.bmp", data, "decode", reference=px, note="12-byte OS/2 header, 3-byte palette")
    data, px = pf.bmp_indexed(10, 4, 8, colours=20)
    add("bmp-8bit-short-palette.bmp", data, "decode", reference=px, note="20 colours used of 256")
    data, px = pf.bmp_indexed(10, 4, 4, colours=5)
    add("bmp-4bit-short-palette.bmp", data, "decode", reference=px, note="5 colours used of 16")
    for bits in (16, 24, 32):
        data, px = pf.bmp_true_colour(11, 5, bits)
        add(f"bmp-{bits}bit.bmp", data, "decode", reference=px, tolerance=8 if bits == 16 else 0,
            note=f"{bits}-bit without palette")
        data, px = pf.bmp_true_colour(6, 7, bits, top_down=True)
        add(f"bmp-{bits}bit-top-down.bmp", data, "decode", reference=px, tolerance=8 if bits == 16 else 0,
            note="negative height: rows top-down")
        for version in (4, 5):
            data, px = pf.bmp_true_colour(7, 3, bits, version=version)
            add(f"bmp-{bits}bit-v{version}.bmp", data, "decode", reference=px, tolerance=8 if bits == 16 else 0,
                note=f"version {version} header")
    data, px = pf.bmp_true_colour(5, 4, 24, version=2)
    add("bmp-24bit-os2.bmp", data, "decode", reference=px, note="12-byte OS/2 header, 24-bit")
    data, px = pf.bmp_true_colour(9, 4, 16, masks=(0xF800, 0x07E0, 0x001F))
    add("bmp-16bit-565-bitfields.bmp", data, "decode", reference=px, tolerance=8, note="5-6-5 bit fields")
    data, px = pf.bmp_true_colour(9, 4, 32, masks=(0x0000FF00, 0x00FF0000, 0xFF000000))
    add("bmp-32bit-bitfields-shifted.bmp", data, "decode", reference=px, note="32-bit fields in the upper bytes")
    data, px = pf.bmp_true_colour(9, 4, 32, version=5, masks=(0xFF0000, 0xFF00, 0xFF, 0))
    add("bmp-32bit-v5-bitfields.bmp", data, "decode", reference=px, note="v5 header with masks in the header")
    data, px = pf.bmp_true_colour(1, 1, 24)
    add("bmp-1x1.bmp", data, "decode", reference=px, note="one pixel")
    data, px = pf.bmp_true_colour(3, 2, 24)
    add("BMP-UPPER-CASE.BMP", data, "decode", reference=px, note="extension in capitals")

    # RLE8 and RLE4 that decode: runs, absolute runs, end of line, end of bitmap, a delta.
    idx = [[(x // 3 + y) % 16 for x in range(20)] for y in range(6)]
    data, pal = pf.rle_bmp(20, 6, 8, pf.rle8_encode(idx), colours=16)
    add("bmp-rle8.bmp", data, "decode", reference=[[pal[i] for i in row] for row in idx], note="RLE8 runs and literals")
    idx4 = [[(x // 2 + y) % 16 if x % 7 else (x * 5) % 16 for x in range(15)] for y in range(5)]
    data, pal = pf.rle_bmp(15, 5, 4, pf.rle4_encode(idx4), colours=16)
    add("bmp-rle4.bmp", data, "decode", reference=[[pal[i] for i in row] for row in idx4], note="RLE4 runs and literals")
    black = (0, 0, 0)
    pal16 = pf.palette_of(16)
    # A delta skips pixels, which stay black; end of bitmap leaves the rest black.
    cmds = bytes((4, 1, 0, 2, 1, 1, 2, 2)) + bytes((0, 0)) + bytes((3, 5, 0, 1))
    expected = [[black] * 8 for _ in range(4)]
    for x in range(4):
        expected[3][x] = pal16[1]
    expected[2][5], expected[2][6] = pal16[2], pal16[2]
    for x in range(3):
        expected[1][x] = pal16[5]
    data, _ = pf.rle_bmp(8, 4, 8, cmds, colours=16)
    add("bmp-rle8-delta-and-early-end.bmp", data, "decode", reference=expected,
        note="delta over skipped pixels and end of bitmap before the last rows: black")

    # Sizes nobody can hold, or that overflow 32 bits.
    def lying(width, height, bits=24, pixels=b"\0" * 64, compression=0, **kw):
        info = pf.info_header(width, height, bits, compression=compression, image_size=len(pixels))
        return pf.bmp_file(info, b"", pixels, **kw)

    add("bmp-65536x65537.bmp", lying(65536, 65537), "refuse", note="width x height overflows 32 bits")
    add("bmp-100000x100000.bmp", lying(100000, 100000), "refuse", note="sides beyond any picture")
    add("bmp-2000000000x2.bmp", lying(2000000000, 2), "refuse", note="row size overflows 32 bits")
    add("bmp-65000x65000-tiny.bmp", lying(65000, 65000), "refuse", note="header promises 4 gigapixels, 64 bytes follow")
    # Size fields beyond any picture are named as such, not as missing data.
    for w, h in ((65000, 65000), (2000000000, 1), (40000, 30000)):
        add(f"bmp-{w}x{h}-says-too-large.bmp", lying(w, h), "refuse", message=f"Picture too large ({w} × {h} pixels)",
            note="the size is what is wrong, before the missing data")
    add("bmp-one-row-cut.bmp", lying(50, 1, pixels=b"\0" * 20), "refuse",
        message="1 row of 152 bytes does not fit in the 20 bytes", note="one row, cut short")
    add("bmp-30000x30000-tiny.bmp", lying(30000, 30000), "refuse", note="header promises 2.7 GB, 64 bytes follow")
    add("bmp-negative-width.bmp", lying(-5, 5), "refuse", note="negative width")
    add("bmp-height-int-min.bmp", lying(5, -2147483648), "refuse", note="height -2^31: negating it overflows")
    add("bmp-0x0.bmp", lying(0, 0, pixels=b""), "either", size=(0, 0), note="an empty picture")
    add("bmp-0x5.bmp", lying(0, 5, pixels=b""), "either", size=(0, 5), note="no columns")
    add("bmp-5x0.bmp", lying(5, 0, pixels=b""), "either", size=(5, 0), note="no rows")
    add("bmp-rle8-20000x20000-tiny.bmp", pf.rle_bmp(20000, 20000, 8, b"\0\1", colours=2)[0], "either",
        size=(20000, 20000), note="RLE8 ends at once: a big black picture an honest file may be")
    add("bmp-rle8-1000000x100-tiny.bmp", pf.rle_bmp(1000000, 100, 8, b"\0\1", colours=2)[0], "refuse",
        note="side beyond 65535 in RLE8")

    # Lying offsets and sizes.
    good, px = pf.bmp_true_colour(6, 4, 24)
    add("bmp-offset-past-end.bmp", pf.bmp_true_colour(6, 4, 24, offset=5000)[0][:1000], "refuse",
        note="pixel offset 5000 in a file of 1000 bytes")
    data = bytearray(good)
    struct.pack_into("<I", data, 10, 0xFFFFFFF0)
    add("bmp-offset-huge.bmp", bytes(data), "refuse", note="pixel offset near 2^32")
    data = bytearray(good)
    struct.pack_into("<I", data, 10, 2)
    add("bmp-offset-inside-header.bmp", bytes(data), "either", size=(6, 4),
        note="pixel offset inside the file header")
    data = bytearray(good)
    struct.pack_into("<I", data, 2, 999999)
    add("bmp-file-size-lies.bmp", bytes(data), "either", size=(6, 4), note="file size field larger than the file")
    data = bytearray(good)
    struct.pack_into("<I", data, 34, 0x7FFFFFF0)
    add("bmp-image-size-lies.bmp", bytes(data), "either", size=(6, 4), note="image size field of 2 GB, uncompressed")
    add("bmp-pixels-short.bmp", good[:-30], "refuse", note="pixel data shorter than the rows need")
    big, _ = pf.bmp_true_colour(40, 30, 24)
    for cut in truncations(big, (1, 2, 6, 13, 14, 20, 30, 53, 54, 55, 200, len(big) - 1)):
        add(f"bmp-truncated-at-{cut}.bmp", big[:cut], "refuse", note=f"the first {cut} bytes of a good file")
    add("bmp-empty.bmp", b"", "refuse", note="empty file")
    add("bmp-text.bmp", b"This is not a picture at all.\n" * 3, "refuse", note="a text file named .bmp")
    add("bmp-signature-only.bmp", b"BM", "refuse", note="nothing after the signature")

    # Palettes.
    def indexed_with(colours_used, bits=8, width=4, height=2, palette_entries=None, pixel=1):
        entries = palette_entries if palette_entries is not None else min(colours_used, 256)
        pal = pf.palette_bytes(pf.palette_of(entries))
        rows = b"".join(pf.pack_row([pixel] * width, bits) for _ in range(height))
        info = pf.info_header(width, height, bits, image_size=len(rows), colours_used=colours_used)
        return pf.bmp_file(info, pal, rows)

    add("bmp-palette-count-huge.bmp", indexed_with(0x7FFFFFFF), "refuse", note="2^31 palette entries claimed")
    add("bmp-palette-count-4g.bmp", indexed_with(0xFFFFFFFF), "refuse", note="2^32 - 1 palette entries claimed")
    add("bmp-palette-count-past-file.bmp", indexed_with(200, palette_entries=10), "refuse",
        note="200 palette entries claimed, 10 present")
    add("bmp-palette-count-over-depth.bmp", indexed_with(1000, palette_entries=1000), "either", size=(4, 2),
        note="1000 palette entries for 8 bits")
    add("bmp-palette-index-out-of-range.bmp", indexed_with(4, pixel=200), "either", size=(4, 2),
        note="pixels index entry 200 of a 4-colour palette")
    add("bmp-4bit-index-out-of-range.bmp", indexed_with(3, bits=4, pixel=15), "either", size=(4, 2),
        note="pixels index entry 15 of a 3-colour palette")

    # RLE streams that break out of the row or the picture.
    def rle8(width, height, cmds, colours=4):
        return pf.rle_bmp(width, height, 8, cmds, colours=colours)[0]

    def rle4(width, height, cmds, colours=4):
        return pf.rle_bmp(width, height, 4, cmds, colours=colours)[0]

    add("bmp-rle8-run-past-row.bmp", rle8(10, 3, bytes((200, 1, 0, 1))), "either", size=(10, 3),
        note="a run of 200 in a 10-pixel row")
    add("bmp-rle8-literal-past-row.bmp", rle8(4, 2, bytes((0, 10)) + bytes(10) + b"\0\1"), "either", size=(4, 2),
        note="an absolute run of 10 in a 4-pixel row")
    add("bmp-rle8-runs-past-image.bmp", rle8(4, 2, bytes((4, 1, 0, 0)) * 50 + b"\0\1"), "either", size=(4, 2),
        note="50 rows of runs in a picture of 2 rows")
    add("bmp-rle8-delta-past-image.bmp", rle8(4, 2, bytes((0, 2, 255, 255, 3, 1, 0, 1))), "either", size=(4, 2),
        note="a delta far beyond the picture, then a run")
    add("bmp-rle8-literal-past-file.bmp", rle8(8, 2, bytes((0, 200, 1, 2))), "refuse",
        note="an absolute run of 200 with 2 bytes left in the file")
    add("bmp-rle8-no-end.bmp", rle8(4, 2, bytes((4, 1))), "either", size=(4, 2), note="the stream stops without an end")
    add("bmp-rle8-index-out-of-range.bmp", rle8(4, 1, bytes((4, 250, 0, 1))), "either", size=(4, 1),
        note="a run of palette entry 250 of 4")
    add("bmp-rle4-run-past-row.bmp", rle4(6, 2, bytes((255, 0x12, 0, 1))), "either", size=(6, 2),
        note="an RLE4 run of 255 in a 6-pixel row")
    add("bmp-rle4-literal-past-file.bmp", rle4(6, 2, bytes((0, 250, 0x12))), "refuse",
        note="an RLE4 absolute run of 250 with 1 byte left")
    add("bmp-rle8-in-24bit.bmp", lying(4, 2, bits=24, compression=1, pixels=b"\x04\x01\0\1"), "refuse",
        note="RLE8 compression with 24 bits per pixel")
    add("bmp-rle8-top-down.bmp", lying(4, -2, bits=8, compression=1, pixels=b"\x04\x01\0\1"), "either",
        size=(4, 2), note="RLE8 with a negative height")

    # Headers that do not make sense.
    for bits in (0, 2, 7, 33, 64):
        add(f"bmp-{bits}-bits-per-pixel.bmp", lying(4, 4, bits=bits), "refuse", note=f"{bits} bits per pixel")
    add("bmp-compression-99.bmp", lying(4, 2, compression=99), "refuse", note="unknown compression 99")
    add("bmp-compression-jpeg.bmp", lying(4, 2, compression=4), "refuse", note="JPEG inside a BMP")
    add("bmp-compression-png.bmp", lying(4, 2, compression=5), "refuse", note="PNG inside a BMP")
    add("bmp-bitfields-in-24bit.bmp", lying(4, 2, compression=3), "refuse", note="bit fields with 24 bits per pixel")
    for size in (0, 20, 41, 200, 0xFFFFFFFF):
        info = bytearray(pf.info_header(4, 2, 24, image_size=24))
        struct.pack_into("<I", info, 0, size)
        add(f"bmp-header-size-{size}.bmp", pf.bmp_file(bytes(info), b"", bytes(24)), "refuse",
            note=f"information header that calls itself {size} bytes")
    data, _ = pf.bmp_true_colour(4, 2, 16, masks=(0, 0, 0))
    add("bmp-bitfields-zero.bmp", data, "either", size=(4, 2), note="bit fields with every mask 0")
    data, _ = pf.bmp_true_colour(4, 2, 16, masks=(0xFFFF, 0xFFFF, 0xFFFF))
    add("bmp-bitfields-overlap.bmp", data, "either", size=(4, 2), note="three masks over the same 16 bits")
    data, _ = pf.bmp_true_colour(4, 2, 32, masks=(0xFFFFFFFF, 0xFF00, 0xFF))
    add("bmp-bitfields-32bit-mask.bmp", data, "either", size=(4, 2), note="a 32-bit wide red mask")
    data, _ = pf.bmp_true_colour(4, 2, 32, masks=(0xFF000, 0xF00, 0x1))
    add("bmp-bitfields-scattered.bmp", data, "either", size=(4, 2), note="masks of 8, 4 and 1 bits")
    info = bytearray(pf.info_header(4, 2, 24, image_size=24))
    struct.pack_into("<H", info, 12, 7)
    add("bmp-planes-7.bmp", pf.bmp_file(bytes(info), b"", bytes(24)), "either", size=(4, 2), note="7 planes")
    add("bmp-signature-wrong.bmp", b"MB" + good[2:], "refuse", note="signature MB instead of BM")
    add("bmp-with-jpeg-inside.bmp", jpeg_of_pattern(8, 8) or b"\xff\xd8\xff", "refuse",
        note="a JPEG file named .bmp")


# ----------------------------------------------------------------------------- JPEG

def tool(name):
    return shutil.which(name)


def run(args, data=None):
    return subprocess.run(args, input=data, capture_output=True)


def jpeg_of_pattern(width, height, options=(), grey=False):
    """cjpeg of the known pattern (or its grey version); None when cjpeg is missing."""
    if not tool("cjpeg"):
        return None
    rows = pf.pixels_of(width, height)
    if grey:
        body = bytes((r * 3 + g * 5 + b * 2) // 10 for row in rows for r, g, b in row)
        source = b"P5\n%d %d\n255\n" % (width, height) + body
    else:
        source = pf.ppm(rows)
    done = run(["cjpeg", *options], source)
    if done.returncode != 0:
        raise RuntimeError("cjpeg failed: " + done.stderr.decode())
    return done.stdout


def djpeg_reference(data):
    """The pixels libjpeg's own tool decodes, as a PPM or PGM; None when it refuses
    (warnings count as refusals)."""
    done = run(["djpeg", "-strict", "-pnm"], data)
    return done.stdout if done.returncode == 0 and done.stdout else None


def pnm_size(pnm):
    fields = pnm.split(maxsplit=3)
    return int(fields[1]), int(fields[2])


def segments(data):
    """(marker, start, end) of each marker segment up to the first SOS, then the scans:
    every SOS segment with its entropy-coded data, up to EOI."""
    out = []
    i = 2
    while i + 2 <= len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker == 0xD9:
            out.append((marker, i, i + 2))
            break
        if i + 4 > len(data):
            break
        length = struct.unpack_from(">H", data, i + 2)[0]
        end = i + 2 + length
        if marker == 0xDA:  # scan data runs to the next marker that is not a stuffed 0 or RST
            j = end
            while j + 1 < len(data) and not (data[j] == 0xFF and data[j + 1] not in (0x00,) and
                                             not 0xD0 <= data[j + 1] <= 0xD7):
                j += 1
            end = j
        out.append((marker, i, end))
        i = end
    return out


def jpeg_cases(c, cmyk_tool):
    def add_jpeg(name, data, note, expect=None, message=FILE):
        """Adds a JPEG whose outcome libjpeg's own decoder decides (unless `expect` says)."""
        reference = djpeg_reference(data)
        verdict = expect or ("decode" if reference else "refuse")
        ref_name = None
        size = None
        if reference is not None and verdict != "refuse":
            ref_name = name + (".ref.pgm" if reference.startswith(b"P5") else ".ref.ppm")
            with open(os.path.join(c.outdir, ref_name), "wb") as f:
                f.write(reference)
            size = pnm_size(reference)
        c.add_reference_file(name, data, verdict, ref_name, size, message=message, note=note)

    if not tool("cjpeg") or not tool("djpeg"):
        print("make_corpus: cjpeg/djpeg missing, no JPEG cases", file=sys.stderr)
        return
    base = jpeg_of_pattern(17, 11)
    add_jpeg("jpeg-baseline.jpg", base, "baseline 4:2:0, odd size")
    add_jpeg("jpeg-444.jpeg", jpeg_of_pattern(9, 9, ("-sample", "1x1")), "4:4:4 sampling, .jpeg")
    add_jpeg("jpeg-422-restart.jpg", jpeg_of_pattern(40, 24, ("-sample", "2x1", "-restart", "1B")),
             "4:2:2 with a restart marker after every block")
    add_jpeg("JPEG-UPPER.JPG", jpeg_of_pattern(8, 8), "extension in capitals")
    add_jpeg("jpeg-progressive.jpg", jpeg_of_pattern(33, 20, ("-progressive",)), "progressive")
    add_jpeg("jpeg-optimised.jpg", jpeg_of_pattern(16, 16, ("-optimize",)), "optimised Huffman tables")
    add_jpeg("jpeg-arithmetic.jpg", jpeg_of_pattern(16, 8, ("-arithmetic",)), "arithmetic coding")
    add_jpeg("jpeg-grayscale.jpg", jpeg_of_pattern(13, 7, grey=True), "grayscale, one component")
    add_jpeg("jpeg-grayscale-from-colour.jpg", jpeg_of_pattern(12, 12, ("-grayscale",)), "cjpeg -grayscale")
    add_jpeg("jpeg-1x1.jpg", jpeg_of_pattern(1, 1), "one pixel")
    add_jpeg("jpeg-1x1-grayscale.jpg", jpeg_of_pattern(1, 1, grey=True), "one grey pixel")
    add_jpeg("jpeg-65500x1.jpg", jpeg_of_pattern(65500, 1), "the widest side allowed, one row")
    if cmyk_tool:
        source = os.path.join(c.outdir, "cmyk-source.ppm")
        with open(source, "wb") as f:
            f.write(pf.ppm(pf.pixels_of(12, 10)))
        target = os.path.join(c.outdir, "cmyk-made.jpg")
        done = run([cmyk_tool, source, "-colorspace", "CMYK", "-quality", "95", target])
        if done.returncode == 0:
            with open(target, "rb") as f:
                add_jpeg("jpeg-cmyk.jpg", f.read(), "CMYK with the Adobe marker")
            os.remove(target)
        os.remove(source)
    else:
        print("make_corpus: ImageMagick missing, no CMYK case", file=sys.stderr)

    # Progressive JPEGs with very many scans: a legal script of 100 scans, and a tiny
    # picture whose last refinement scan is repeated a thousand times.
    script = os.path.join(c.outdir, "scans.txt")
    lines = ["0: 0 0 0 1;", "1: 0 0 0 1;", "2: 0 0 0 1;", "0: 0 0 1 0;", "1: 0 0 1 0;", "2: 0 0 1 0;"]
    for comp in range(3):
        for k in range(1, 32):
            lines.append(f"{comp}: {k} {k} 0 0;")
    lines += ["0: 32 63 0 0;", "1: 32 63 0 0;", "2: 32 63 0 0;"]
    with open(script, "w") as f:
        f.write("\n".join(lines[:100]) + "\n")
    many = jpeg_of_pattern(24, 16, ("-scans", script))
    os.remove(script)
    add_jpeg("jpeg-100-scans.jpg", many, "progressive, 100 legal scans", expect="either")
    prog = jpeg_of_pattern(16, 16, ("-progressive",))
    parts = segments(prog)
    scans = [(s, e) for m, s, e in parts if m == 0xDA]
    eoi = [s for m, s, e in parts if m == 0xD9][0]
    last_scan = prog[scans[-1][0]:scans[-1][1]]
    repeated = prog[:eoi] + last_scan * 1000 + prog[eoi:]
    add_jpeg("jpeg-refinement-scan-1000-times.jpg", repeated, "the last refinement scan repeated 1000 times",
             expect="refuse")
    first_ac = prog[scans[1][0]:scans[1][1]]
    add_jpeg("jpeg-ac-scan-5000-times.jpg", prog[:eoi] + first_ac * 5000 + prog[eoi:],
             "an AC first scan repeated 5000 times", expect="refuse")

    # Headers that promise far more than the file holds.
    sof = next(s for m, s, e in parts if m in (0xC0, 0xC1, 0xC2))
    base_parts = segments(base)
    base_sof = next(s for m, s, e in base_parts if m == 0xC0)

    def with_size(data, at, width, height):
        out = bytearray(data)
        struct.pack_into(">HH", out, at + 5, height, width)
        return bytes(out)

    add_jpeg("jpeg-65000x65000-tiny.jpg", with_size(base, base_sof, 65000, 65000),
             "a 700-byte file whose header promises 65000 x 65000 pixels", expect="refuse")
    add_jpeg("jpeg-progressive-65000x65000-tiny.jpg", with_size(prog, sof, 65000, 65000),
             "progressive, header promising 65000 x 65000 pixels", expect="refuse")
    add_jpeg("jpeg-65535x65535.jpg", with_size(base, base_sof, 65535, 65535), "sides of 65535", expect="refuse")
    add_jpeg("jpeg-0-wide.jpg", with_size(base, base_sof, 0, 11), "width 0", expect="refuse")
    add_jpeg("jpeg-0-high.jpg", with_size(base, base_sof, 17, 0), "height 0 (to be set by a DNL marker)",
             expect="refuse")
    add_jpeg("jpeg-20000x20000-tiny.jpg", with_size(base, base_sof, 20000, 20000),
             "header promising 400 megapixels, data for 17 x 11", expect="refuse")
    add_jpeg("jpeg-progressive-20000x20000-tiny.jpg", with_size(prog, sof, 20000, 20000),
             "progressive, header promising 400 megapixels, data for 16 x 16", expect="refuse")

    # Damage after a readable header, and truncation anywhere.
    for cut in truncations(base, (1, 2, 3, 4, 20, 100, base_sof + 4, base_sof + 12, len(base) // 2,
                                  len(base) - 10, len(base) - 2, len(base) - 1)):
        add_jpeg(f"jpeg-truncated-at-{cut}.jpg", base[:cut], f"the first {cut} bytes of a good file")
    scan_start = [s for m, s, e in base_parts if m == 0xDA][0]
    for offset, value in ((scan_start + 20, 0xFF), (scan_start + 30, 0x00), (len(base) - 40, 0xD9)):
        data = bytearray(base)
        data[offset] = value
        add_jpeg(f"jpeg-damaged-byte-{offset}.jpg", bytes(data), f"byte {offset} of the scan data set to {value:#x}")
    data = bytearray(base)
    data[scan_start + 40:scan_start + 60] = b"\xff\xd0" * 10
    add_jpeg("jpeg-bogus-restart-markers.jpg", bytes(data), "restart markers where none belong")
    add_jpeg("jpeg-junk-after-end.jpg", base + b"junk after the end marker" * 4, "junk after EOI is allowed",
             expect="decode")
    add_jpeg("jpeg-no-huffman-table.jpg", base[:2] + b"".join(base[s:e] for m, s, e in base_parts if m != 0xC4),
             "no Huffman table: default tables or refusal")
    add_jpeg("jpeg-no-quant-table.jpg", base[:2] + b"".join(base[s:e] for m, s, e in base_parts if m != 0xDB),
             "no quantisation table", expect="refuse")
    add_jpeg("jpeg-sof-components-0.jpg", bytearray_set(base, base_sof + 9, 0), "a frame of 0 components")
    add_jpeg("jpeg-sof-components-255.jpg", bytearray_set(base, base_sof + 9, 255), "a frame of 255 components")
    add_jpeg("jpeg-sampling-0.jpg", bytearray_set(base, base_sof + 11, 0x00), "sampling factors 0")
    add_jpeg("jpeg-sampling-15.jpg", bytearray_set(base, base_sof + 11, 0xFF), "sampling factors 15 x 15")
    add_jpeg("jpeg-precision-12.jpg", bytearray_set(base, base_sof + 4, 12), "12-bit precision claimed")
    add_jpeg("jpeg-precision-16.jpg", bytearray_set(base, base_sof + 4, 16), "16-bit precision claimed")
    add_jpeg("jpeg-lossless-sof3.jpg", bytearray_set(base, base_sof + 1, 0xC3), "lossless frame marker")
    add_jpeg("jpeg-empty.jpg", b"", "empty file")
    add_jpeg("jpeg-soi-only.jpg", b"\xff\xd8", "only the start marker")
    add_jpeg("jpeg-soi-eoi.jpg", b"\xff\xd8\xff\xd9", "start and end marker, nothing between")
    add_jpeg("jpeg-text.jpg", b"Hello, this is a text file named .jpg.\n", "a text file named .jpg")
    bmp, _ = pf.bmp_true_colour(4, 4, 24)
    add_jpeg("jpeg-with-bmp-inside.jpg", bmp, "a BMP file named .jpg")
    huge_segment = base[:2] + b"\xff\xe1\xff\xff" + bytes(100)
    add_jpeg("jpeg-app-segment-past-end.jpg", huge_segment, "an APP1 segment longer than the file")
    add_jpeg("jpeg-comment-65533.jpg", base[:2] + b"\xff\xfe\xff\xff" + bytes(65533) + base[2:],
             "a comment of 65533 bytes before the frame")


def bytearray_set(data, offset, value):
    out = bytearray(data)
    out[offset] = value
    return bytes(out)


# ----------------------------------------------------------------------------- ICO

def ico_cases(c):
    add = c.add
    for bits in (32, 24, 8, 4, 1):
        data, colours, alpha = pf.ico_bmp_image(16, 16, bits)
        add(f"ico-16x16-{bits}bit.ico", pf.ico_file([(16, 16, bits, data)]), "decode", reference=colours,
            alpha=alpha, note=f"one {bits}-bit image with its mask")
    data, colours, alpha = pf.ico_bmp_image(32, 32, 32, transparent=lambda x, y: False)
    add("ico-32x32-opaque.ico", pf.ico_file([(32, 32, 32, data)]), "decode", reference=colours, alpha=alpha,
        note="32 x 32, fully opaque")
    data, colours, alpha = pf.ico_bmp_image(1, 1, 32, transparent=lambda x, y: False)
    add("ico-1x1.ico", pf.ico_file([(1, 1, 32, data)]), "decode", reference=colours, alpha=alpha, note="one pixel")
    data, colours, alpha = pf.ico_bmp_image(7, 3, 24)
    add("ico-7x3-24bit.ico", pf.ico_file([(7, 3, 24, data)]), "decode", reference=colours, alpha=alpha,
        note="odd sizes: padded rows and mask rows")
    small, *_ = pf.ico_bmp_image(16, 16, 32)
    large, *_ = pf.ico_bmp_image(32, 32, 32)
    add("ico-two-images.ico", pf.ico_file([(16, 16, 32, small), (32, 32, 32, large)]), "either",
        note="16 x 16 and 32 x 32 in one file")
    add("ico-png-inside.ico", pf.ico_file([(8, 8, 32, pf.png_bytes(8, 8))]), "either", size=(8, 8),
        note="a PNG image inside the icon")
    add("ICO-UPPER.ICO", pf.ico_file([(16, 16, 32, small)]), "decode", size=(16, 16), note="extension in capitals")

    good = pf.ico_file([(16, 16, 32, small)])
    add("ico-empty.ico", b"", "refuse", note="empty file")
    add("ico-text.ico", b"Not an icon, just text.\n" * 4, "refuse", note="a text file named .ico")
    for cut in truncations(good, (2, 5, 6, 10, 21, 22, 40, 62, 200, len(good) - 1)):
        add(f"ico-truncated-at-{cut}.ico", good[:cut], "refuse", note=f"the first {cut} bytes of a good icon")
    add("ico-count-0.ico", pf.ico_file([], count=0), "refuse", note="no images")
    add("ico-count-65535.ico", pf.ico_file([(16, 16, 32, small)], count=65535), "refuse",
        note="65535 entries claimed, one present")
    add("ico-cursor-type.ico", pf.ico_file([(16, 16, 32, small)], kind=2), "either", size=(16, 16),
        note="resource type 2 (a cursor)")
    add("ico-type-7.ico", pf.ico_file([(16, 16, 32, small)], kind=7), "refuse", note="resource type 7")
    add("ico-offset-past-end.ico", pf.ico_file([(16, 16, 32, small)], entry_lies={0: {"offset": 1 << 20}}),
        "refuse", note="image offset beyond the file")
    add("ico-offset-huge.ico", pf.ico_file([(16, 16, 32, small)], entry_lies={0: {"offset": 0xFFFFFFF0}}),
        "refuse", note="image offset near 2^32")
    add("ico-size-huge.ico", pf.ico_file([(16, 16, 32, small)], entry_lies={0: {"size": 0xFFFFFFFF}}),
        "refuse", note="image size 2^32 - 1")
    add("ico-size-tiny.ico", pf.ico_file([(16, 16, 32, small)], entry_lies={0: {"size": 10}}), "either",
        size=(16, 16), note="image size 10, smaller than its header (readers that ignore it see a good image)")
    add("ico-offset-into-directory.ico", pf.ico_file([(16, 16, 32, small)], entry_lies={0: {"offset": 0}}),
        "refuse", note="image offset 0: the directory itself")

    def image_with(width, height, bits=32, body=None):
        head = pf.info_header(width, height * 2, bits)
        return head + (body if body is not None else bytes(64))

    add("ico-image-65535x65535.ico", pf.ico_file([(0, 0, 32, image_with(65535, 65535))]), "refuse",
        note="embedded header promising 65535 x 65535 with 64 bytes")
    add("ico-image-negative.ico", pf.ico_file([(16, 16, 32, image_with(-16, -16))]), "refuse",
        note="embedded header with negative sizes")
    add("ico-image-0-bits.ico", pf.ico_file([(16, 16, 0, image_with(16, 16, bits=0))]), "refuse",
        note="embedded header with 0 bits per pixel")
    add("ico-image-bits-13.ico", pf.ico_file([(16, 16, 13, image_with(16, 16, bits=13))]), "refuse",
        note="embedded header with 13 bits per pixel")
    no_mask = small[:40 + 16 * 16 * 4]
    add("ico-mask-missing.ico", pf.ico_file([(16, 16, 32, no_mask)]), "either", size=(16, 16),
        note="32-bit image without its AND mask")
    data, *_ = pf.ico_bmp_image(16, 16, 8)
    add("ico-palette-cut.ico", pf.ico_file([(16, 16, 8, data[:40 + 100])]), "refuse",
        note="8-bit image cut inside its palette")
    add("ico-dir-256-data-16.ico", pf.ico_file([(0, 0, 32, small)]), "either",
        note="the directory says 256 x 256, the image is 16 x 16")
    # The bitmap header inside the entry against the directory entry.
    add("ico-image-height-0.ico", pf.ico_file([(16, 16, 32, image_with(16, 0, body=small[40:]))]), "refuse",
        message="its bitmap header gives a size of 16 × 0 pixels", note="entry's own header gives height 0")
    add("ico-dir-16-data-32.ico", pf.ico_file([(16, 16, 32, large)]), "refuse",
        message="its bitmap header gives 32 × 32 pixels, the icon directory 16 × 16 pixels",
        note="the directory says 16 x 16, the image is 32 x 32")
    add("ico-png-truncated.ico", pf.ico_file([(8, 8, 32, pf.png_bytes(8, 8)[:40])]), "refuse",
        note="a PNG image cut short")
    add("ico-png-huge.ico", pf.ico_file([(0, 0, 32, pf.png_bytes(1, 1)[:16] + struct.pack(">II", 60000, 60000)
                                          + pf.png_bytes(1, 1)[24:])]), "refuse",
        note="a PNG image whose header promises 60000 x 60000")


# ----------------------------------------------------------------------------- EMF and WMF

def metafile_cases(c):
    add = c.add
    red, blue = (255, 0, 0), (0, 0, 255)
    body = [pf.emf_brush(1, red), pf.emf_select(1), pf.emf_rectangle(0, 0, 40, 30),
            pf.emf_brush(2, blue), pf.emf_select(2), pf.emf_polygon16([(5, 5), (30, 5), (5, 25)]), pf.emf_eof()]
    good = pf.emf_file((0, 0, 39, 29), body)
    inside = [((35, 25), (*red, 255)), ((20, 15), (*red, 255)), ((8, 8), (*blue, 255))]
    add("emf-rectangle.emf", good, "decode", size=(40, 30), probes=inside,
        note="a red rectangle and a blue triangle, 40 x 30 pixels")
    add("EMF-UPPER.EMF", good, "decode", size=(40, 30), note="extension in capitals")
    add("emf-empty.emf", b"", "refuse", note="empty file")
    add("emf-text.emf", b"An enhanced metafile? No.\n" * 5, "refuse", note="a text file named .emf")
    for cut in truncations(good, (4, 8, 40, 87, 100, len(good) - 10)):
        add(f"emf-truncated-at-{cut}.emf", good[:cut], "either", note=f"the first {cut} bytes of a good file")
    add("emf-signature-wrong.emf", pf.emf_file((0, 0, 39, 29), body, signature=0x12345678), "refuse",
        note="wrong signature")
    zero = pf.emf_record(pf.EMR_RECTANGLE, struct.pack("<iiii", 0, 0, 5, 5), size=0)
    add("emf-record-size-0.emf", pf.emf_file((0, 0, 9, 9), [zero, pf.emf_eof()]), "either",
        note="a record of size 0: a reader that trusts it loops for ever")
    add("emf-record-size-3.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_record(pf.EMR_SETBKMODE, b"\1\0\0\0", size=3),
                                                         pf.emf_eof()]), "either", note="a record of size 3")
    add("emf-record-size-past-end.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_record(pf.EMR_RECTANGLE, bytes(16),
                                                                                  size=0x7FFFFFF0)]),
        "either", note="a record that claims 2 GB")
    add("emf-bytes-field-huge.emf", pf.emf_file((0, 0, 39, 29), body, total=0xFFFFFFF0), "either",
        note="header's file size near 2^32")
    add("emf-records-field-huge.emf", pf.emf_file((0, 0, 39, 29), body, count=0x7FFFFFFF), "either",
        note="header's record count 2^31 - 1")
    add("emf-handles-65535.emf", pf.emf_file((0, 0, 39, 29), body, handles=65535), "either",
        note="65535 object handles")
    add("emf-handles-0.emf", pf.emf_file((0, 0, 39, 29), body, handles=0), "either",
        note="no object handles, yet objects are made")
    for name, bounds in (("huge", (0, 0, 0x7FFFFFFF, 0x7FFFFFFF)), ("inverted", (100, 100, 0, 0)),
                         ("min-max", (-0x80000000, -0x80000000, 0x7FFFFFFF, 0x7FFFFFFF)),
                         ("65000", (0, 0, 64999, 64999))):
        frame = (bounds[0], bounds[1], bounds[2], bounds[3])
        add(f"emf-bounds-{name}.emf", pf.emf_file(bounds, body, frame=frame), "either",
            note=f"bounds {bounds}")
    add("emf-select-out-of-range.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_select(60000), pf.emf_rectangle(0, 0, 5, 5),
                                                               pf.emf_eof()]), "either",
        note="selects object 60000 of 3")
    add("emf-select-stock-object.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_select(0x80000005),
                                                               pf.emf_rectangle(0, 0, 5, 5), pf.emf_eof()]),
        "either", note="selects a stock object")
    add("emf-polygon-count-huge.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_polygon16([(0, 0), (5, 0), (0, 5)],
                                                                                   count=0x40000000), pf.emf_eof()]),
        "either", note="a polygon of 2^30 points in a 40-byte record")
    add("emf-description-past-end.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_eof()], description="x" * 4)[:100],
        "either", note="description that runs past the end")
    add("emf-no-eof.emf", pf.emf_file((0, 0, 39, 29), body[:-1]), "either", note="no end-of-file record")
    add("emf-header-size-8.emf", pf.emf_record(pf.EMR_HEADER, b"") + pf.emf_eof(), "refuse",
        note="a header record of 8 bytes")
    side = 4000 * 2540 // 96  # 4000 pixels in hundredths of a millimetre
    add("emf-4000x4000-tiny.emf", pf.emf_file((0, 0, 39, 29), body, frame=(0, 0, side, side)), "either",
        size=(4000, 4000), note="a frame of 4000 x 4000 pixels: a tiny vector file drawn into 16 megapixels")
    # A frame of 20000 x 20000 pixels: 1.6 GB as pixels, a few hundred bytes as records.
    big = 20000 * 2540 // 96
    far = [pf.emf_brush(1, red), pf.emf_select(1), pf.emf_rectangle(0, 0, 20000, 20000),
           pf.emf_brush(2, blue), pf.emf_select(2), pf.emf_rectangle(19000, 19000, 19500, 19500), pf.emf_eof()]
    add("emf-20000x20000-tiny.emf", pf.emf_file((0, 0, 19999, 19999), far, frame=(0, 0, big, big),
                                                device=(20000, 20000), millimetres=(big // 100, big // 100)),
        "decode", size=(20000, 20000),
        probes=[((100, 100), (*red, 255)), ((19200, 19200), (*blue, 255)), ((19800, 19800), (*red, 255))],
        note="a frame of 20000 x 20000 pixels: opened without drawing it whole")
    add("emf-shapes-far-outside.emf", pf.emf_file((0, 0, 9, 9), [pf.emf_brush(1, red), pf.emf_select(1),
                                                              pf.emf_rectangle(-2000000000, -2000000000,
                                                                               2000000000, 2000000000),
                                                              pf.emf_eof()]),
        "either", note="a rectangle of 4e9 pixels across")

    records = [*pf.wmf_window((0, 0), (40, 30)), pf.wmf_brush(red), pf.wmf_select(0),
               pf.wmf_rectangle(0, 0, 40, 30), pf.wmf_eof()]
    wgood = pf.wmf_file(records, bbox=(0, 0, 40, 30))
    add("wmf-rectangle.wmf", wgood, "decode", size=(40, 30), probes=[((20, 15), (*red, 255)), ((5, 25), (*red, 255))],
        note="placeable metafile: a red rectangle, 40 x 30 pixels")
    add("WMF-UPPER.WMF", wgood, "decode", size=(40, 30), note="extension in capitals")
    quarter = pf.wmf_file([*pf.wmf_window((0, 0), (40, 30)), pf.wmf_brush(blue), pf.wmf_select(0),
                           pf.wmf_rectangle(20, 15, 40, 30), pf.wmf_eof()], bbox=(0, 0, 40, 30))
    add("wmf-quarter.wmf", quarter, "decode", size=(40, 30),
        probes=[((30, 22), (*blue, 255)), ((5, 5), (0, 0, 0, 0))],
        note="a blue rectangle over the bottom right quarter; nothing drawn elsewhere: transparent")
    add("wmf-no-placeable-header.wmf", pf.wmf_file(records, placeable=False), "either",
        note="no placeable header: no size of its own")
    add("wmf-empty.wmf", b"", "refuse", note="empty file")
    add("wmf-text.wmf", b"Windows metafile? Not really.\n" * 5, "refuse", note="a text file named .wmf")
    for cut in truncations(wgood, (4, 10, 22, 30, 40, len(wgood) - 6)):
        add(f"wmf-truncated-at-{cut}.wmf", wgood[:cut], "either", note=f"the first {cut} bytes of a good file")
    add("wmf-checksum-wrong.wmf", pf.wmf_file(records, bbox=(0, 0, 40, 30), checksum=1234), "either",
        note="wrong placeable checksum")
    add("wmf-bbox-huge.wmf", pf.wmf_file(records, bbox=(-32768, -32768, 32767, 32767), inch=1), "either",
        note="a box of 65535 units at 1 unit per inch")
    add("wmf-4000x4000-tiny.wmf", pf.wmf_file(records, bbox=(0, 0, 4000, 4000), inch=96), "either",
        size=(4000, 4000), note="a box of 4000 x 4000 pixels: a tiny vector file drawn into 16 megapixels")
    far = [*pf.wmf_window((0, 0), (20000, 20000)), pf.wmf_brush(red), pf.wmf_select(0),
           pf.wmf_rectangle(0, 0, 20000, 20000), pf.wmf_brush(blue), pf.wmf_select(1),
           pf.wmf_rectangle(19000, 19000, 19500, 19500), pf.wmf_eof()]
    add("wmf-20000x20000-tiny.wmf", pf.wmf_file(far, bbox=(0, 0, 20000, 20000), inch=96), "decode",
        size=(20000, 20000),
        probes=[((100, 100), (*red, 255)), ((19200, 19200), (*blue, 255)), ((19800, 19800), (*red, 255))],
        note="a box of 20000 x 20000 pixels: opened without drawing it whole")
    add("wmf-bbox-empty.wmf", pf.wmf_file(records, bbox=(10, 10, 10, 10)), "either", note="a box of 0 x 0")
    add("wmf-bbox-inverted.wmf", pf.wmf_file(records, bbox=(40, 30, 0, 0)), "either", note="right < left")
    add("wmf-inch-0.wmf", pf.wmf_file(records, bbox=(0, 0, 40, 30), inch=0), "either", note="0 units per inch")
    add("wmf-record-size-0.wmf", pf.wmf_file([pf.wmf_record(pf.META_RECTANGLE, (5, 5, 0, 0), size=0), pf.wmf_eof()],
                                             bbox=(0, 0, 10, 10)), "either",
        note="a record of size 0: a reader that trusts it loops for ever")
    add("wmf-record-size-1.wmf", pf.wmf_file([pf.wmf_record(pf.META_RECTANGLE, (5, 5, 0, 0), size=1), pf.wmf_eof()],
                                             bbox=(0, 0, 10, 10)), "either", note="a record of size 1 word")
    add("wmf-record-size-huge.wmf", pf.wmf_file([pf.wmf_record(pf.META_RECTANGLE, (5, 5, 0, 0), size=0x7FFFFFFF)],
                                                bbox=(0, 0, 10, 10)), "either", note="a record of 2^31 words")
    add("wmf-objects-65535.wmf", pf.wmf_file(records, bbox=(0, 0, 40, 30), objects=65535), "either",
        note="65535 objects in the header")
    add("wmf-objects-0.wmf", pf.wmf_file(records, bbox=(0, 0, 40, 30), objects=0), "either",
        note="no objects, yet one is made")
    add("wmf-header-size-2.wmf", pf.wmf_file(records, bbox=(0, 0, 40, 30), header_words=2), "either",
        note="a header that calls itself 2 words")
    add("wmf-select-out-of-range.wmf", pf.wmf_file([pf.wmf_select(999), pf.wmf_rectangle(0, 0, 5, 5), pf.wmf_eof()],
                                                   bbox=(0, 0, 10, 10)), "either", note="selects object 999")
    add("wmf-polygon-count-huge.wmf", pf.wmf_file([pf.wmf_polygon([(0, 0), (5, 0), (0, 5)], count=0x7FFF),
                                                   pf.wmf_eof()], bbox=(0, 0, 10, 10)), "either",
        note="a polygon of 32767 points in a 10-word record")
    add("wmf-window-ext-0.wmf", pf.wmf_file([*pf.wmf_window((0, 0), (0, 0)), pf.wmf_rectangle(0, 0, 5, 5),
                                             pf.wmf_eof()], bbox=(0, 0, 10, 10)), "either",
        note="a window extent of 0 x 0: a division by zero for a naive mapping")
    add("wmf-window-ext-negative.wmf", pf.wmf_file([*pf.wmf_window((0, 0), (-32768, -32768)),
                                                    pf.wmf_rectangle(0, 0, 5, 5), pf.wmf_eof()], bbox=(0, 0, 10, 10)),
        "either", note="a window extent of -32768")
    add("wmf-no-eof.wmf", pf.wmf_file(records[:-1], bbox=(0, 0, 40, 30)), "either", note="no end record")


def other_cases(c):
    bmp, px = pf.bmp_true_colour(4, 4, 24)
    c.add("unknown-extension.png", bmp, "refuse", message="Unknown picture file extension (.png)",
          note="a good BMP named .png")
    c.add("no-extension", bmp, "refuse", message="Unknown picture file extension (.)",
          note="a good BMP with no extension at all")
    c.add("bmp-named.jpg.bmp", bmp, "decode", reference=px, note="only the last extension counts")


def build(outdir):
    """Writes every case and the manifest into `outdir`; returns the corpus."""
    os.makedirs(outdir, exist_ok=True)
    for name in os.listdir(outdir):
        path = os.path.join(outdir, name)
        if os.path.isfile(path):
            os.remove(path)
    corpus = Corpus(outdir)
    cmyk_tool = tool("convert-im6.q16") or tool("convert")
    bmp_cases(corpus)
    jpeg_cases(corpus, cmyk_tool)
    ico_cases(corpus)
    metafile_cases(corpus)
    other_cases(corpus)
    png_corpus.png_cases(corpus)
    corpus.write_manifest()
    return corpus


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    corpus = build(sys.argv[1])
    print(f"make_corpus: {len(corpus.rows)} files in {sys.argv[1]}")


if __name__ == "__main__":
    main()
