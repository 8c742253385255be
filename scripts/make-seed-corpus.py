#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into OUTDIR/<target>/.

Usage: make-seed-corpus.py OUTDIR

The picture targets start from the hostile-file corpus (tests/hostile/make_corpus.py:
good files of every variant and their damaged versions) and the regression files of
tests/hostile/regressions/, sorted by extension; StrToInt and the mosaic target from
the texts and inputs below, the EXIF target from blocks of every orientation, the TIFF
target from the hostile TIFF files (tests/hostile/tiff_cases.py), the
canvas target from a few operation sequences made by a fixed pseudo-random generator. Deterministic; Python standard library, plus the JPEG
tools the corpus script uses.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "hostile"))
import make_corpus  # noqa: E402
import tiff_cases  # noqa: E402

PICTURE_TARGETS = {"bmp": "fuzz_bmp", "jpg": "fuzz_jpg", "jpeg": "fuzz_jpg", "ico": "fuzz_ico",
                   "emf": "fuzz_emf", "wmf": "fuzz_wmf", "png": "fuzz_png_reader"}
MAX_SEED = 1 << 20  # the targets run with -max_len=1048576

INTEGER_TEXTS = ["0", "1", "5", "01", "00", "-1", "+7", " 42", "\t9", "42 ", "2147483647", "2147483648",
                 "-2147483648", "-2147483649", "$FF", "$FFFFFFFF", "$100000000", "0x1f", "0X1F", "x10", "X10",
                 "-$1", "+0x7fffffff", "0x", "$", "", " ", "-", "+", "1e3", "12a", "０", "00000000000000000001",
                 "$000000000000001", "99999999999", "--1"]

# kind, width, height, event, pause number, texts (columns, rows, columns, rows), pixels
MOSAIC_INPUTS = [
    (0, 20, 16, 0, 0, ["5", "4", "2", "2"]),
    (1, 12, 12, 0, 0, ["3", "3", "4", "6"]),
    (0, 21, 10, 0, 0, ["5", "5"]),
    (0, 10, 10, 0, 0, ["1", "5"]),
    (0, 10, 10, 0, 0, ["01", "5"]),
    (0, 10, 10, 0, 0, ["00", "5"]),
    (0, 10, 10, 0, 0, ["abc", "5"]),
    (0, 10, 10, 0, 0, ["-5", "-2"]),
    (2, 8, 8, 0, 0, ["2", "2"]),
    (3, 0, 0, 0, 0, ["", ""]),
    (0, 0, 0, 0, 0, ["3", "3"]),
    (0, 16, 16, 1, 3, ["4", "4"]),
    (0, 16, 16, 2, 2, ["4", "4"]),
    (0, 16, 16, 3, 5, ["4", "4"]),
    (1, 16, 16, 4, 1, ["4", "4", "8", "2"]),
    (0, 40, 40, 4, 0, ["40", "40", "$2", "x4"]),
]


def picture_seeds(outdir):
    with tempfile.TemporaryDirectory() as scratch:
        corpus = make_corpus.build(scratch)
        for row in corpus.rows:
            name = row[0]
            target = PICTURE_TARGETS.get(name.rsplit(".", 1)[-1].lower()) if "." in name else None
            if target and os.path.getsize(os.path.join(scratch, name)) <= MAX_SEED:
                shutil.copy(os.path.join(scratch, name), os.path.join(outdir, target, name))
    regressions = os.path.join(ROOT, "tests", "hostile", "regressions")
    for name in sorted(os.listdir(regressions)) if os.path.isdir(regressions) else []:
        target = PICTURE_TARGETS.get(name.rsplit(".", 1)[-1].lower())
        if target:
            shutil.copy(os.path.join(regressions, name), os.path.join(outdir, target, "regression-" + name))


WHOLE_PICTURE_TARGETS = {"webp": "fuzz_webp_reader", "gif": "fuzz_gif_reader", "heic": "fuzz_heif_reader",
                         "heif": "fuzz_heif_reader", "avif": "fuzz_heif_reader"}


def pam_rgba(width, height):
    """A small RGBA picture whose alpha covers 0 to 255, as a PAM file."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(((x * 23) & 255, (y * 41) & 255, ((x + y) * 9) & 255, ((x * 5 + y * 17) * 3) & 255))
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
    return header + bytes(pixels)


def whole_picture_seeds(outdir):
    """Pictures of each kind decoded whole, made by the distribution's tools."""
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source.pam")
        write(source, pam_rgba(24, 16))
        png = os.path.join(scratch, "source.png")
        subprocess.run(["convert", source, png], check=True)
        makes = {
            "lossless.webp": ["cwebp", "-quiet", "-lossless", source, "-o"],
            "lossy.webp": ["cwebp", "-quiet", "-q", "70", source, "-o"],
            "opaque.webp": ["cwebp", "-quiet", "-noalpha", source, "-o"],
            "plain.gif": ["convert", source, "-alpha", "off"],
            "transparent.gif": ["convert", source, "-channel", "A", "-threshold", "50%"],
            "interlaced.gif": ["convert", source, "-interlace", "GIF"],
            "photo.heic": ["heif-enc", "-q", "50", png, "-o"],
            "photo.avif": ["heif-enc", "-A", "-q", "50", png, "-o"],
        }
        for name, command in makes.items():
            target = WHOLE_PICTURE_TARGETS[name.rsplit(".", 1)[-1]]
            subprocess.run(command + [os.path.join(outdir, target, name)], check=True, stdout=subprocess.DEVNULL)
    regressions = os.path.join(ROOT, "tests", "hostile", "regressions")
    for name in sorted(os.listdir(regressions)) if os.path.isdir(regressions) else []:
        target = WHOLE_PICTURE_TARGETS.get(name.rsplit(".", 1)[-1].lower())
        if target:
            shutil.copy(os.path.join(regressions, name), os.path.join(outdir, target, "regression-" + name))


def exif_block(orientation, big_endian, prefix):
    """An EXIF block whose IFD0 holds a Make tag, then the Orientation tag."""
    order = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(order + "HI", 42, 8)
    tiff += struct.pack(order + "H", 2)
    tiff += struct.pack(order + "HHI4s", 0x010F, 2, 4, b"ABC\0")
    tiff += struct.pack(order + "HHIHH", 0x0112, 3, 1, orientation, 0)
    tiff += struct.pack(order + "I", 0)
    return (b"Exif\0\0" if prefix else b"") + tiff


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    targets = sorted(set(PICTURE_TARGETS.values())) + ["fuzz_strtoint", "fuzz_mosaic", "fuzz_canvas",
                                                      "fuzz_exif_orientation", "fuzz_tiff_reader"] + \
        sorted(set(WHOLE_PICTURE_TARGETS.values()))
    for target in targets:
        shutil.rmtree(os.path.join(outdir, target), ignore_errors=True)
        os.makedirs(os.path.join(outdir, target))
    picture_seeds(outdir)
    whole_picture_seeds(outdir)
    for i, text in enumerate(INTEGER_TEXTS):
        write(os.path.join(outdir, "fuzz_strtoint", f"text-{i:02}"), text.encode("utf-8"))
    for i, (kind, width, height, event, pause, texts) in enumerate(MOSAIC_INPUTS):
        head = bytes((kind, width, height, event, pause))
        body = b"".join(t.encode() + b"\n" for t in texts)
        pixels = bytes((x * 37 + 11) & 255 for x in range(97))
        write(os.path.join(outdir, "fuzz_mosaic", f"input-{i:02}"), head + body + pixels)
    state = 12345
    for i in range(16):
        ops = bytearray((7 + i, 5 + i))  # the two bitmaps' sizes
        for _ in range(40 + 10 * i):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            ops.append(state >> 16 & 255)
        write(os.path.join(outdir, "fuzz_canvas", f"operations-{i:02}"), bytes(ops))
    for orientation in range(1, 9):
        for big_endian in (False, True):
            name = f"orientation-{orientation}-{'mm' if big_endian else 'ii'}"
            write(os.path.join(outdir, "fuzz_exif_orientation", name),
                  exif_block(orientation, big_endian, orientation % 2 == 0))
    for name, data, *_ in tiff_cases.cases():
        write(os.path.join(outdir, "fuzz_tiff_reader", name), data)
    # The same block in the APP1 segment of a JPEG file's markers, after a comment.
    block = exif_block(6, True, True)
    write(os.path.join(outdir, "fuzz_exif_orientation", "jpeg-markers"),
          b"\xff\xd8\xff\xfe\x00\x04hi\xff\xe1" + struct.pack(">H", len(block) + 2) + block + b"\xff\xda")
    for target in targets:
        print(f"make-seed-corpus: {len(os.listdir(os.path.join(outdir, target)))} seeds for {target}")


if __name__ == "__main__":
    main()
