"""Writers of picture files byte by byte, for the hostile-file corpus and the fuzz seeds.

Every writer takes its pixels from a function of (x, y) and can be told to lie in any
header field, so the same code makes the valid files and their damaged variants. Only
the Python standard library is used; JPEG files come from libjpeg-turbo's cjpeg and
jpegtran (and ImageMagick for CMYK), called by the corpus script.
"""

import struct
import zlib


def pattern(x, y):
    """The known colour (r, g, b) of pixel (x, y) in every generated picture."""
    return ((x * 37 + y * 11) & 255, (x * 5 + y * 71 + 40) & 255, ((x * 13) ^ (y * 29)) & 255)


def pixels_of(width, height, colour=pattern):
    return [[colour(x, y) for x in range(width)] for y in range(height)]


def ppm(rows):
    """P6 reference file of the expected pixels, rows top-down."""
    height = len(rows)
    width = len(rows[0]) if rows else 0
    body = bytes(c for row in rows for px in row for c in px)
    return b"P6\n%d %d\n255\n" % (width, height) + body


def pam_rgba(rows, alpha):
    """P7 reference with an alpha channel: rows of (r, g, b) and rows of alpha bytes."""
    height = len(rows)
    width = len(rows[0]) if rows else 0
    body = bytes(v for y in range(height) for x in range(width) for v in (*rows[y][x], alpha[y][x]))
    header = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
    return header + body


# ----------------------------------------------------------------------------- BMP

def palette_of(count, colour=lambda i: ((i * 67) & 255, (i * 131 + 7) & 255, (255 - i * 3) & 255)):
    return [colour(i) for i in range(count)]


def indexed_rows(width, height, colours):
    """Palette indices whose colours are known: index (x + 3y) mod colours."""
    return [[(x + 3 * y) % colours for x in range(width)] for y in range(height)]


def pack_row(values, bits):
    """Packs one row of palette indices (1, 4, 8 bits) or pixel words (16, 24, 32 bits),
    padded to a multiple of 4 bytes."""
    out = bytearray()
    if bits < 8:
        per_byte = 8 // bits
        for i in range(0, len(values), per_byte):
            byte = 0
            for j, v in enumerate(values[i:i + per_byte]):
                byte |= v << (8 - bits * (j + 1))
            out.append(byte)
    else:
        for v in values:
            out += v.to_bytes(bits // 8, "little")
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def info_header(width, height, bits, compression=0, image_size=0, colours_used=0,
                version=3, masks=None, planes=1, header_size=None):
    """A BITMAPCOREHEADER (version 2, 12 bytes), BITMAPINFOHEADER (3, 40 bytes),
    BITMAPV4HEADER (4, 108) or BITMAPV5HEADER (5, 124)."""
    if version == 2:
        size = 12 if header_size is None else header_size
        return struct.pack("<IHHHH", size, width & 0xFFFF, height & 0xFFFF, planes, bits)
    size = {3: 40, 4: 108, 5: 124}[version] if header_size is None else header_size
    head = struct.pack("<IiiHHIIiiII", size, width, height, planes, bits, compression,
                       image_size, 2835, 2835, colours_used & 0xFFFFFFFF, 0)
    if version >= 4:
        r, g, b, a = masks if masks else (0, 0, 0, 0)
        head += struct.pack("<IIII", r, g, b, a)
        head += b"sRGB"[::-1] + bytes(36) + bytes(12)  # colour space type, endpoints, gamma
        if version == 5:
            head += struct.pack("<IIII", 4, 0, 0, 0)  # intent, profile data, size, reserved
    return head


def bmp_file(info, palette=b"", pixels=b"", offset=None, file_size=None, extra_masks=b""):
    """Assembles file header + information header + bit masks + palette + pixels."""
    data_offset = 14 + len(info) + len(extra_masks) + len(palette)
    if offset is None:
        offset = data_offset
    body = info + extra_masks + palette
    gap = bytes(max(0, offset - data_offset))
    total = 14 + len(body) + len(gap) + len(pixels)
    if file_size is None:
        file_size = total
    return b"BM" + struct.pack("<IHHI", file_size & 0xFFFFFFFF, 0, 0, offset & 0xFFFFFFFF) + body + gap + pixels


def palette_bytes(colours, quad=True):
    out = bytearray()
    for r, g, b in colours:
        out += bytes((b, g, r, 0)) if quad else bytes((b, g, r))
    return bytes(out)


def fragment_bmp(width, height, colour=pattern):
    """The file the tool writes for a fragment of `width` x `height` pixels whose colours
    are colour(x, y): a 24-bit BMP with a 40-byte header and no resolution, rows
    bottom-up in blue, green, red order, each padded with zeros to 4 bytes."""
    row = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b = colour(x, y)
            data += bytes((b, g, r))
        data += bytes(row - width * 3)
    return (b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0) + bytes(data))


def bmp_indexed(width, height, bits, colours=None, version=3, top_down=False, **lies):
    """A palettized BMP and its expected pixels."""
    count = colours or (1 << bits)
    pal = palette_of(count)
    indices = indexed_rows(width, height, count)
    rows = [pack_row(r, bits) for r in indices]  # OS/2 rows are padded the same way
    stored = rows if top_down else rows[::-1]
    pixels = b"".join(stored)
    h = -height if top_down else height
    info = info_header(width, h, bits, colours_used=0 if colours is None else count,
                       image_size=len(pixels), version=version)
    data = bmp_file(info, palette_bytes(pal, quad=version != 2), pixels, **lies)
    expected = [[pal[i] for i in row] for row in indices]
    return data, expected


def bmp_true_colour(width, height, bits=24, version=3, top_down=False, masks=None, **lies):
    """A 16, 24 or 32-bit BMP; 16 and 32 bits use bit fields when `masks` is given
    (r, g, b[, a]), else 5-5-5 or x-8-8-8."""
    expected = pixels_of(width, height)
    if masks is None:
        masks_used = (0x7C00, 0x03E0, 0x001F, 0) if bits == 16 else (0xFF0000, 0xFF00, 0xFF, 0)
        compression = 0
    else:
        masks_used = tuple(masks) + (0,) * (4 - len(masks))
        compression = 3

    def channel(value, mask):
        if mask == 0:
            return 0
        shift = (mask & -mask).bit_length() - 1
        width_bits = bin(mask).count("1")
        return ((value >> (8 - width_bits)) << shift) & mask if width_bits <= 8 else (value << shift) & mask

    def expand(value, mask):
        """What an exact reader makes of a channel stored under `mask`: the top bits,
        scaled back to 0..255."""
        width_bits = bin(mask).count("1")
        if width_bits == 0 or width_bits >= 8:
            return value if width_bits else 0
        stored = value >> (8 - width_bits)
        return (stored * 255 + ((1 << width_bits) - 1) // 2) // ((1 << width_bits) - 1)

    words = []
    for row in expected:
        if bits == 24:
            words.append(b"".join(bytes((b, g, r)) for r, g, b in row))
        else:
            words.append([channel(r, masks_used[0]) | channel(g, masks_used[1]) | channel(b, masks_used[2])
                          for r, g, b in row])
    if bits == 24:
        rows = []
        for w in words:
            w = bytearray(w)
            while len(w) % 4:
                w.append(0)
            rows.append(bytes(w))
    else:
        rows = [pack_row(w, bits) for w in words]
        if bits == 16 or masks is not None:
            expected = [[tuple(expand(c, m) for c, m in zip(px, masks_used[:3])) for px in row] for row in expected]
    pixels = b"".join(rows if top_down else rows[::-1])
    h = -height if top_down else height
    extra = b""
    if compression == 3 and version == 3:
        extra = struct.pack("<III", *masks_used[:3])
    info = info_header(width, h, bits, compression=compression, image_size=len(pixels), version=version,
                       masks=masks_used if version >= 4 else None)
    return bmp_file(info, b"", pixels, extra_masks=extra, **lies), expected


def rle_bmp(width, height, bits, commands, colours=16):
    """An RLE8 (bits 8) or RLE4 (bits 4) BMP from raw command bytes."""
    pal = palette_of(colours)
    info = info_header(width, height, bits, compression=1 if bits == 8 else 2,
                       image_size=len(commands), colours_used=colours)
    return bmp_file(info, palette_bytes(pal), commands), pal


def rle8_encode(indices):
    """Encodes rows (top-down) of indices as RLE8: runs, absolute runs, end of line,
    end of bitmap. The rows are stored bottom-up."""
    out = bytearray()
    for row in reversed(indices):
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and run < 255 and row[i + run] == row[i]:
                run += 1
            if run >= 2:
                out += bytes((run, row[i]))
                i += run
                continue
            j = i
            while j < len(row) and j - i < 255 and (j + 1 >= len(row) or row[j + 1] != row[j]):
                j += 1
            literal = row[i:j]
            if len(literal) >= 3:
                out += bytes((0, len(literal))) + bytes(literal) + (b"\0" if len(literal) % 2 else b"")
            else:
                for v in literal:
                    out += bytes((1, v))
            i = j
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def rle4_encode(indices):
    """RLE4 with runs of alternating pairs and absolute runs, like rle8_encode."""
    out = bytearray()
    for row in reversed(indices):
        i = 0
        while i < len(row):
            if i + 3 < len(row) and row[i + 2] == row[i] and row[i + 3] == row[i + 1]:
                run = 2
                while i + run < len(row) and run < 254 and row[i + run] == row[i + run % 2]:
                    run += 1
                out += bytes((run, (row[i] << 4) | row[i + 1]))
                i += run
                continue
            j = min(len(row), i + 6)
            literal = row[i:j]
            if len(literal) >= 3:
                packed = bytearray()
                for k in range(0, len(literal), 2):
                    hi = literal[k]
                    lo = literal[k + 1] if k + 1 < len(literal) else 0
                    packed.append((hi << 4) | lo)
                if len(packed) % 2:
                    packed.append(0)
                out += bytes((0, len(literal))) + packed
            else:
                for v in literal:
                    out += bytes((1, v << 4))
            i = j
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


# ----------------------------------------------------------------------------- ICO

def ico_bmp_image(width, height, bits=32, transparent=lambda x, y: (x + y) % 5 == 0):
    """The BMP data of one icon image (information header with double height, XOR
    pixels, AND mask), with the expected colours and alpha."""
    colours = pixels_of(width, height)
    alpha = [[0 if transparent(x, y) else 255 for x in range(width)] for y in range(height)]
    palette = b""
    if bits == 32:
        rows = [b"".join(bytes((b, g, r, alpha[y][x])) for x, (r, g, b) in enumerate(colours[y]))
                for y in range(height)]
    elif bits == 24:
        rows = []
        for row in colours:
            w = bytearray(b"".join(bytes((b, g, r)) for r, g, b in row))
            while len(w) % 4:
                w.append(0)
            rows.append(bytes(w))
    else:
        count = 1 << bits
        pal = palette_of(count)
        indices = indexed_rows(width, height, count)
        rows = [pack_row(r, bits) for r in indices]
        colours = [[pal[i] for i in row] for row in indices]
        palette = palette_bytes(pal)
    mask_rows = [pack_row([1 if alpha[y][x] == 0 else 0 for x in range(width)], 1) for y in range(height)]
    header = info_header(width, height * 2, bits, colours_used=0)
    data = header + palette + b"".join(rows[::-1]) + b"".join(mask_rows[::-1])
    return data, colours, alpha


def png_bytes(width, height):
    """A small RGBA PNG with the known pattern, fully opaque."""
    raw = b"".join(b"\0" + b"".join(bytes((*pattern(x, y), 255)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico_file(images, count=None, kind=1, entry_lies=None):
    """ICONDIR + one 16-byte entry per (width, height, bits, data) + the image data.
    `entry_lies` maps an entry index to fields to override (size, offset, width...)."""
    count = len(images) if count is None else count
    out = struct.pack("<HHH", 0, kind, count)
    offset = 6 + 16 * len(images)
    entries = b""
    for i, (w, h, bits, data) in enumerate(images):
        fields = dict(width=w & 255, height=h & 255, colours=0, planes=1, bits=bits, size=len(data), offset=offset)
        fields.update((entry_lies or {}).get(i, {}))
        entries += struct.pack("<BBBBHHII", fields["width"], fields["height"], fields["colours"], 0,
                               fields["planes"], fields["bits"], fields["size"] & 0xFFFFFFFF,
                               fields["offset"] & 0xFFFFFFFF)
        offset += len(data)
    return out + entries + b"".join(d for *_, d in images)


# ----------------------------------------------------------------------------- EMF

EMR_HEADER, EMR_EOF = 1, 14
EMR_SETBKMODE, EMR_SELECTOBJECT, EMR_CREATEBRUSHINDIRECT, EMR_CREATEPEN = 18, 37, 39, 38
EMR_RECTANGLE, EMR_POLYGON16, EMR_DELETEOBJECT, EMR_LINETO, EMR_MOVETOEX = 43, 86, 40, 54, 27


def emf_record(kind, body=b"", size=None):
    size = 8 + len(body) if size is None else size
    return struct.pack("<II", kind, size & 0xFFFFFFFF) + body


def emf_file(bounds, records, frame=None, handles=3, signature=0x464D4520, total=None, count=None,
             description="", device=(1920, 1080), millimetres=(508, 286), header_size=108):
    """EMR_HEADER + records + EMR_EOF (add it yourself in `records` to leave it out)."""
    left, top, right, bottom = bounds
    if frame is None:  # bounds in device pixels to hundredths of a millimetre
        sx = millimetres[0] * 100 / device[0]
        sy = millimetres[1] * 100 / device[1]
        frame = (int(left * sx), int(top * sy), int((right + 1) * sx), int((bottom + 1) * sy))
    desc = description.encode("utf-16-le")
    desc += b"\0" * ((4 - len(desc) % 4) % 4)
    body_records = b"".join(records)
    n_records = 1 + len(records) if count is None else count
    fixed = struct.pack("<iiii", *bounds) + struct.pack("<iiii", *frame)
    fixed += struct.pack("<IIIIHHIII", signature, 0x10000, 0, 0, handles, 0,
                         len(desc) // 2, header_size if desc else 0, 0)
    fixed += struct.pack("<iiii", *device, *millimetres)
    if header_size >= 100:
        fixed += struct.pack("<III", 0, 0, 0)  # pixel format, OpenGL
    if header_size >= 108:
        fixed += struct.pack("<ii", millimetres[0] * 1000, millimetres[1] * 1000)
    header_len = 8 + len(fixed)
    size = header_len + len(desc) + len(body_records)
    header = emf_record(EMR_HEADER, fixed + desc)
    data = bytearray(header + body_records)
    struct.pack_into("<I", data, 48, (size if total is None else total) & 0xFFFFFFFF)
    struct.pack_into("<I", data, 52, n_records & 0xFFFFFFFF)
    return bytes(data)


def emf_eof():
    return emf_record(EMR_EOF, struct.pack("<III", 0, 16, 20))


def emf_brush(index, colour):
    r, g, b = colour
    return emf_record(EMR_CREATEBRUSHINDIRECT, struct.pack("<IIII", index, 0, r | g << 8 | b << 16, 0))


def emf_select(index):
    return emf_record(EMR_SELECTOBJECT, struct.pack("<I", index & 0xFFFFFFFF))


def emf_rectangle(left, top, right, bottom):
    return emf_record(EMR_RECTANGLE, struct.pack("<iiii", left, top, right, bottom))


def emf_polygon16(points, count=None):
    xs = [p[0] for p in points] or [0]
    ys = [p[1] for p in points] or [0]
    body = struct.pack("<iiii", min(xs), min(ys), max(xs), max(ys))
    body += struct.pack("<I", (len(points) if count is None else count) & 0xFFFFFFFF)
    body += b"".join(struct.pack("<hh", x, y) for x, y in points)
    return emf_record(EMR_POLYGON16, body)


# ----------------------------------------------------------------------------- WMF

META_EOF, META_CREATEBRUSHINDIRECT, META_SELECTOBJECT, META_RECTANGLE = 0x0000, 0x02FC, 0x012D, 0x041B
META_POLYGON, META_SETWINDOWEXT, META_SETWINDOWORG, META_DELETEOBJECT = 0x0324, 0x020C, 0x020B, 0x01F0


def wmf_record(function, words=(), size=None):
    body = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words)
    size = 3 + len(words) if size is None else size
    return struct.pack("<IH", size & 0xFFFFFFFF, function) + body


def wmf_file(records, bbox=None, inch=96, objects=2, placeable=True, checksum=None, size_words=None,
             max_record=None, header_words=9, version=0x300):
    """Optional placeable header (with its checksum), METAHEADER, records, META_EOF
    (add it yourself in `records` to leave it out)."""
    body = b"".join(records)
    biggest = max([struct.unpack_from("<I", r)[0] for r in records] or [3])
    size = 9 + len(body) // 2 if size_words is None else size_words
    header = struct.pack("<HHHIHIH", 1, header_words, version, size & 0xFFFFFFFF, objects & 0xFFFF,
                         (biggest if max_record is None else max_record) & 0xFFFFFFFF, 0)
    out = header + body
    if placeable:
        left, top, right, bottom = bbox
        words = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, inch, 0)
        if checksum is None:
            checksum = 0
            for i in range(0, len(words), 2):
                checksum ^= struct.unpack_from("<H", words, i)[0]
        out = words + struct.pack("<H", checksum & 0xFFFF) + out
    return out


def wmf_eof():
    return wmf_record(META_EOF)


def wmf_brush(colour):
    r, g, b = colour
    return wmf_record(META_CREATEBRUSHINDIRECT, (0, r | g << 8, b, 0))


def wmf_select(index):
    return wmf_record(META_SELECTOBJECT, (index & 0xFFFF,))


def wmf_rectangle(left, top, right, bottom):
    # parameters are stored in reverse order: bottom, right, top, left
    return wmf_record(META_RECTANGLE, (bottom & 0xFFFF, right & 0xFFFF, top & 0xFFFF, left & 0xFFFF))


def wmf_window(org, ext):
    return [wmf_record(META_SETWINDOWORG, (org[1] & 0xFFFF, org[0] & 0xFFFF)),
            wmf_record(META_SETWINDOWEXT, (ext[1] & 0xFFFF, ext[0] & 0xFFFF))]


def wmf_polygon(points, count=None):
    words = [(len(points) if count is None else count) & 0xFFFF]
    for x, y in points:
        words += [x & 0xFFFF, y & 0xFFFF]
    return wmf_record(META_POLYGON, words)
