#!/usr/bin/env python3
"""tests/cli/manifest_test.py MOSAIC_CUT WORK

mosaic-cut's --manifest, --preview and --dry-run, read back with decoders of this file
(Python's json and csv modules, a BMP and a PNG reader of a few lines) and checked
against the pictures it made them from: every fragment listed exists and holds the
crop of the picture its rectangle names; a failed cut leaves no manifest and no hidden
file; the preview's pixels are the window's composite of the picture, scaled down by
the mean of the pixels each stands for."""
import csv
import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest
import zlib

CUT = os.fsencode(os.path.abspath(sys.argv[1]))
WORK = os.fsencode(os.path.abspath(sys.argv[2]))


def pattern_pixel(x, y):
    """The test pictures' pixel at (x, y), as (blue, green, red): every pixel differs
    from its neighbours, so a crop one pixel off is told apart."""
    return ((x * 7 + y * 3) % 256, (x * 5 + y * 11) % 256, (x * 13 + y * 17 + (x * y) % 5) % 256)


def bmp_bytes(width, height, pixel=pattern_pixel):
    """A 24-bit BMP file, bottom-up, rows padded to 4 bytes."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row) + b'\0' * (stride - width * 3))
    data = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + data


def read_bmp(data):
    """(width, height, rows top-down of (b, g, r) tuples) of a 24-bit BMP file."""
    offset, = struct.unpack_from('<I', data, 10)
    width, height, planes, bits = struct.unpack_from('<iiHH', data, 18)
    assert bits == 24 and planes == 1, (bits, planes)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        start = offset + stored * stride
        rows.append([tuple(data[start + 3 * x:start + 3 * x + 3]) for x in range(width)])
    return width, abs(height), rows


def read_png(data):
    """(width, height, rows of (b, g, r) tuples) of an 8-bit RGB PNG file, every filter."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    at, idat, width, height = 8, b'', 0, 0
    while at < len(data):
        length, kind = struct.unpack_from('>I4s', data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(width)])
        previous = line
    return width, height, rows


def crop(width, height, x0, y0, w, h, pixel=pattern_pixel):
    return [[pixel(x, y) for x in range(x0, x0 + w)] for y in range(y0, y0 + h)]


class Work(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(WORK, self.id().encode())
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def path(self, name):
        return os.path.join(self.dir, os.fsencode(name))

    def write(self, name, data):
        with open(self.path(name), 'wb') as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), 'rb') as f:
            return f.read()

    def run_cut(self, *arguments):
        env = {k: v for k, v in os.environ.items() if not k.startswith('LC_') and k not in ('LANG', 'LANGUAGE')}
        env['LANG'] = 'C'
        return subprocess.run([CUT, '-q'] + [os.fsencode(a) for a in arguments], cwd=self.dir, env=env,
                              capture_output=True, timeout=120)

    def hidden_files(self, folder=b''):
        return [n for n in os.listdir(os.path.join(self.dir, folder)) if n.startswith(b'.')]

    def check_fragments(self, records, output, picture_size, pixel=pattern_pixel):
        """Every record's file holds the crop of the picture its rectangle names."""
        for record in records:
            name = record['file'] if isinstance(record['file'], bytes) else decoded(record['file'])
            with open(os.path.join(self.dir, os.fsencode(output), name), 'rb') as f:
                data = f.read()
            width, height, rows = read_bmp(data)
            self.assertEqual((width, height), (record['width'], record['height']), record)
            self.assertEqual(rows, crop(*picture_size, record['x'], record['y'], width, height, pixel), record)


def decoded(name):
    """A name of the manifest as the file system's bytes: JSON keeps bytes that are not
    UTF-8 as Python's surrogate escapes."""
    return name.encode('utf-8', 'surrogateescape')


class Manifest(Work):
    # (columns, rows, width, height, name pattern, picture name)
    CASES = [
        ('4', '3', 60, 45, None, 'photo.bmp'),
        ('2', '5', 32, 50, 'tile_%3r_%2c', 'with "quotes", commas.bmp'),
        ('3', '2', 24, 10, 'new\nline "q" ,%n', 'b\xe9te-\xff.bmp'),
    ]

    def picture_name(self, text):
        # The non-ASCII characters of the table stand for single bytes: not UTF-8.
        return text.encode('latin-1')

    def test_json_and_csv_list_every_fragment_with_its_crop(self):
        for columns, rows, width, height, pattern, picture in self.CASES:
            for manifest in ('list.json', 'list.csv'):
                with self.subTest(picture=picture, manifest=manifest):
                    self.setUp()
                    name = self.picture_name(picture)
                    self.write(name, bmp_bytes(width, height))
                    extra = ['--name', pattern.encode('latin-1')] if pattern else []
                    run = self.run_cut('--manifest', manifest, '-o', 'out', *extra, columns, rows, name)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    count = int(columns) * int(rows)
                    if manifest.endswith('.json'):
                        document = json.loads(self.read(manifest).decode('utf-8'))
                        self.assertEqual(decoded(document['picture']), name)
                        self.assertEqual((document['width'], document['height']), (width, height))
                        records = document['fragments']
                    else:
                        text = self.read(manifest).decode('utf-8', 'surrogateescape')
                        self.assertTrue(text.startswith('picture,picture_width,picture_height,file,'))
                        records = []
                        for line in csv.DictReader(io.StringIO(text, newline='')):
                            self.assertEqual(decoded(line['picture']), name)
                            self.assertEqual((line['picture_width'], line['picture_height']), (str(width), str(height)))
                            records.append({k: line[k] if k == 'file' else int(line[k])
                                            for k in ('file', 'row', 'column', 'number', 'x', 'y', 'width', 'height')})
                    for record in records:
                        record['file'] = decoded(record['file'])
                    self.assertEqual(len(records), count)
                    self.assertEqual(sorted(r['file'] for r in records), sorted(os.listdir(self.path('out'))))
                    tile = (width // int(columns), height // int(rows))
                    for k, record in enumerate(records):
                        row, column = divmod(k, int(columns))
                        self.assertEqual((record['number'], record['row'], record['column']), (k + 1, row + 1, column + 1))
                        self.assertEqual((record['x'], record['y']), (column * tile[0], row * tile[1]))
                        if not pattern:
                            self.assertEqual(record['file'], b'%d.bmp' % (k + 1))
                    self.check_fragments(records, 'out', (width, height))
                    self.assertEqual(self.hidden_files(), [])

    def test_a_batch_lists_the_pictures_cut_under_one_key(self):
        self.write('a.bmp', bmp_bytes(40, 20))
        self.write('b.bmp', bmp_bytes(30, 30))
        self.write('c.bmp', bmp_bytes(25, 20))  # 2 x 2 does not divide 25
        run = self.run_cut('--manifest', 'all.json', '-o', 'out', '2', '2', 'a.bmp', 'b.bmp', 'c.bmp')
        self.assertEqual(run.returncode, 1, run.stderr)
        document = json.loads(self.read('all.json'))
        self.assertEqual([p['picture'] for p in document['pictures']], ['a.bmp', 'b.bmp'])
        for picture in document['pictures']:
            self.assertEqual(len(picture['fragments']), 4)
            self.assertTrue(all(r['file'].startswith(picture['picture'][0] + '/') for r in picture['fragments']))
            self.check_fragments(picture['fragments'], 'out', (picture['width'], picture['height']))
        rows = list(csv.reader(io.StringIO(self.run_and_read_csv(), newline='')))
        self.assertEqual(len(rows), 1 + 8)
        self.assertEqual([r[0] for r in rows[1:]], ['a.bmp'] * 4 + ['b.bmp'] * 4)

    def run_and_read_csv(self):
        run = self.run_cut('--manifest', 'all.csv', '-o', 'csv', '2', '2', 'a.bmp', 'b.bmp')
        self.assertEqual(run.returncode, 0, run.stderr)
        return self.read('all.csv').decode()

    def test_a_failed_cut_leaves_no_manifest_and_keeps_the_old_one(self):
        self.write('photo.bmp', bmp_bytes(40, 20))
        self.write('damaged.bmp', bmp_bytes(40, 20)[:300])
        old = b'the earlier manifest\n'
        # (what fails, arguments): each leaves the manifest as it was and no hidden file.
        failures = [
            ('damaged picture', ['2', '2', 'damaged.bmp']),
            ('refused grid', ['3', '3', 'photo.bmp']),
            ('earlier set without --overwrite', ['2', '2', 'photo.bmp']),
            ('missing picture', ['2', '2', 'none.bmp']),
        ]
        self.assertEqual(self.run_cut('-o', 'out', '2', '2', 'photo.bmp').returncode, 0)
        for manifest in ('m.json', 'm.csv'):
            for what, arguments in failures:
                with self.subTest(what=what, manifest=manifest):
                    self.assertFalse(os.path.exists(self.path('fresh.json')))
                    run = self.run_cut('--manifest', 'fresh.json', '-o', 'out', *arguments)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertFalse(os.path.exists(self.path('fresh.json')))
                    self.write(manifest, old)
                    run = self.run_cut('--manifest', manifest, '-o', 'out', *arguments)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertEqual(self.read(manifest), old)
                    self.assertEqual(self.hidden_files(), [])
                    self.assertEqual(self.hidden_files(b'out'), [])
            run = self.run_cut('--manifest', manifest, '--overwrite', '-o', 'out', '2', '2', 'photo.bmp')
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertNotEqual(self.read(manifest), old)
            self.assertIn(b'1.bmp', self.read(manifest))

    def test_a_manifest_that_cannot_be_written_refuses_before_any_cut(self):
        self.write('photo.bmp', bmp_bytes(40, 20))
        run = self.run_cut('--manifest', 'no/such/folder/m.json', '2', '2', 'photo.bmp')
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"no/such/folder/m.json: Cannot create file: No such file or directory", run.stderr)
        self.assertFalse(os.path.exists(self.path('Moz')))


def composite(width, height, columns, rows, pixel=pattern_pixel):
    """The window's composite of a plain grid, by its rule: the tiles one pixel apart,
    a dotted line in each gap (pen, white, pen, ... from the line's start), the lines
    across drawn over the lines down."""
    tw, th = width // columns, height // rows
    out = []
    for y in range(height + rows - 1):
        line = []
        for x in range(width + columns - 1):
            if y % (th + 1) == th:
                line.append((0, 0, 0) if x % 2 == 0 else (255, 255, 255))
            elif x % (tw + 1) == tw:
                line.append((0, 0, 0) if y % 2 == 0 else (255, 255, 255))
            else:
                line.append(pixel(x - x // (tw + 1), y - y // (th + 1)))
        out.append(line)
    return out


class Preview(Work):
    def test_a_picture_that_fits_is_the_windows_composite(self):
        for width, height, columns, rows in ((60, 40, 4, 2), (33, 50, 3, 5), (2, 2, 2, 2)):
            with self.subTest(size=(width, height), grid=(columns, rows)):
                self.setUp()
                self.write('p.bmp', bmp_bytes(width, height))
                run = self.run_cut('--preview', 'view.png', str(columns), str(rows), 'p.bmp')
                self.assertEqual(run.returncode, 0, run.stderr)
                w, h, pixels = read_png(self.read('view.png'))
                self.assertEqual((w, h), (width + columns - 1, height + rows - 1))
                self.assertEqual(pixels, composite(width, height, columns, rows))
                self.assertEqual(len(os.listdir(self.path('Moz'))), columns * rows)

    def test_a_larger_picture_is_scaled_to_fit_with_its_gaps(self):
        # (width, height, columns, rows, --preview-size or None, expected preview size)
        cases = [
            (1800, 300, 4, 2, None, (1600, 267)),
            (400, 200, 4, 2, '103', (103, 51)),
            (300, 600, 3, 3, '122', (62, 122)),
        ]
        for width, height, columns, rows, size, expected in cases:
            with self.subTest(size=(width, height), grid=(columns, rows), preview=size):
                self.setUp()
                self.write('p.bmp', bmp_bytes(width, height))
                extra = ['--preview-size', size] if size else []
                run = self.run_cut('--dry-run', '--preview', 'view.png', *extra, str(columns), str(rows), 'p.bmp')
                self.assertEqual(run.returncode, 0, run.stderr)
                w, h, pixels = read_png(self.read('view.png'))
                self.assertEqual((w, h), expected)
                self.check_scaled(pixels, width, height, columns, rows, w - columns + 1, h - rows + 1)

    def check_scaled(self, pixels, width, height, columns, rows, sw, sh):
        """Where the scale divides the tiles evenly: gap pixels dotted, every other pixel
        the rounded mean of the block of the picture it stands for."""
        fx, fy = width // sw, height // sh
        if (fx * sw, fy * sh) != (width, height):
            return
        gap_x, gap_y = sw // columns, sh // rows
        for y, line in enumerate(pixels):
            for x in (0, 1, gap_x - 1, gap_x, gap_x + 1, len(line) - 1):
                if y % (gap_y + 1) == gap_y:
                    expected = (0, 0, 0) if x % 2 == 0 else (255, 255, 255)
                elif x % (gap_x + 1) == gap_x:
                    expected = (0, 0, 0) if y % 2 == 0 else (255, 255, 255)
                else:
                    u, v = x - x // (gap_x + 1), y - y // (gap_y + 1)
                    block = [pattern_pixel(px, py) for py in range(v * fy, v * fy + fy) for px in range(u * fx, u * fx + fx)]
                    n = len(block)
                    expected = tuple((sum(p[c] for p in block) + n // 2) // n for c in range(3))
                self.assertEqual(line[x], expected, (x, y))

    def test_a_preview_too_small_for_the_grid_is_refused(self):
        self.write('p.bmp', bmp_bytes(400, 40))
        run = self.run_cut('--dry-run', '--preview', 'view.png', '--preview-size', '16', '20', '2', 'p.bmp')
        self.assertEqual(run.returncode, 1)
        self.assertIn(b'--preview-size 39', run.stderr)
        self.assertFalse(os.path.exists(self.path('view.png')))
        run = self.run_cut('--preview', 'view.png', '--preview-size', '15', '2', '2', 'p.bmp')
        self.assertEqual(run.returncode, 2)
        run = self.run_cut('--preview', 'view.png', '2', '2', 'p.bmp', 'p.bmp')
        self.assertEqual(run.returncode, 2)

    def test_a_damaged_picture_leaves_no_preview(self):
        self.write('damaged.bmp', bmp_bytes(40, 20)[:400])
        for dry in ([], ['--dry-run']):
            with self.subTest(dry=dry):
                run = self.run_cut(*dry, '--preview', 'view.png', '--manifest', 'm.json', '2', '2', 'damaged.bmp')
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), [b'damaged.bmp'])


class DryRun(Work):
    def test_writes_the_manifest_and_the_preview_and_leaves_the_output_folder_alone(self):
        self.write('p.bmp', bmp_bytes(60, 40))
        for output in ('out', 'deep/er/out'):
            with self.subTest(output=output):
                run = self.run_cut('--dry-run', '--manifest', 'm.json', '--preview', 'v.png', '-o', output,
                                   '3', '2', 'p.bmp')
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertFalse(os.path.exists(self.path(output.split('/')[0])))
                records = json.loads(self.read('m.json'))['fragments']
                self.assertEqual([r['file'] for r in records], ['%d.bmp' % n for n in range(1, 7)])
                self.assertEqual(read_png(self.read('v.png'))[2], composite(60, 40, 3, 2))
        # An earlier cut there: looked at, refused as the cut would be, untouched.
        self.assertEqual(self.run_cut('-o', 'out', '2', '2', 'p.bmp').returncode, 0)
        before = {n: os.stat(os.path.join(self.path('out'), n)).st_mtime_ns for n in os.listdir(self.path('out'))}
        run = self.run_cut('--dry-run', '--manifest', 'again.json', '-o', 'out', '3', '2', 'p.bmp')
        self.assertEqual(run.returncode, 1)
        self.assertIn(b'--overwrite', run.stderr)
        self.assertFalse(os.path.exists(self.path('again.json')))
        run = self.run_cut('--dry-run', '--overwrite', '--manifest', 'again.json', '-o', 'out', '3', '2', 'p.bmp')
        self.assertEqual(run.returncode, 0, run.stderr)
        after = {n: os.stat(os.path.join(self.path('out'), n)).st_mtime_ns for n in os.listdir(self.path('out'))}
        self.assertEqual(after, before)

    def test_needs_a_manifest_or_a_preview(self):
        self.write('p.bmp', bmp_bytes(60, 40))
        run = self.run_cut('--dry-run', '3', '2', 'p.bmp')
        self.assertEqual(run.returncode, 2)
        self.assertFalse(os.path.exists(self.path('Moz')))


class StopSignals(Work):
    def test_a_stopped_cut_leaves_the_manifest_as_it_was_and_no_hidden_file(self):
        # 100 x 100 fragments: a cut that takes a while, stopped while its fragments
        # are in hiding.
        row = bytes((x * 7) % 256 for x in range(6000))
        width = height = 2000
        header = struct.pack('<2sIHHI', b'BM', 54 + len(row) * height, 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(row) * height, 2835, 2835, 0, 0)
        self.write('big.bmp', header + info + row * height)
        for earlier in (None, b'the earlier manifest\n'):
            with self.subTest(earlier=earlier):
                shutil.rmtree(self.path('out'), ignore_errors=True)
                if earlier:
                    self.write('m.json', earlier)
                cut = subprocess.Popen([CUT, '-q', '--manifest', b'm.json', b'-o', b'out', b'100', b'100', b'big.bmp'],
                                       cwd=self.dir, stderr=subprocess.PIPE)
                while cut.poll() is None and not self.fragments_in_hiding():
                    time.sleep(0.0005)
                self.assertIsNone(cut.poll(), 'the cut ended before its fragments were written')
                cut.send_signal(signal.SIGTERM)
                _, err = cut.communicate(timeout=120)
                self.assertEqual(cut.returncode, -signal.SIGTERM, err)
                self.assertEqual(self.hidden_files(), [])
                self.assertEqual(os.path.exists(self.path('m.json')), earlier is not None)
                if earlier:
                    self.assertEqual(self.read('m.json'), earlier)

    def fragments_in_hiding(self):
        for folder in (self.dir, self.path('out')):
            try:
                for name in os.listdir(folder):
                    hidden = os.path.join(folder, name)
                    if name.startswith(b'.') and os.path.isdir(hidden) and os.listdir(hidden):
                        return True
            except FileNotFoundError:
                pass
        return False


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
