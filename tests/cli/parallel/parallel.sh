#!/bin/sh
# tests/cli/parallel/parallel.sh MOSAIC_CUT WORK
# mosaic-cut under GNU parallel over a list of pictures (JPEG and BMP, names with
# spaces): each picture is cut by a process of its own into a folder named after it,
# and the files are those one mosaic-cut batch writes for the same list. A bad picture
# in the list fails its own job only, with its one line.
set -eu
cut=$1
work=$2
if ! command -v parallel > /dev/null; then
  echo "GNU parallel is not installed (package parallel)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/pictures" "$work/home"
cd "$work"
# GNU parallel keeps its state in the home folder: a scratch one, not the user's.
HOME=$work/home
export HOME

# Six small pictures with different pixels, as JPEG and as BMP files.
for n in 1 2 3 4 5 6; do
  python3 -c '
import sys
n = int(sys.argv[1]); w, h = 160, 120
rows = bytes((x * n + y) % 256 if c == 0 else (y * 3 + n * 40) % 256 if c == 1 else (x ^ y) % 256
             for y in range(h) for x in range(w) for c in range(3))
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + rows)' "$n" > "pictures/p$n.ppm"
done
cjpeg -quality 90 -outfile "pictures/photo 1.jpg" pictures/p1.ppm
cjpeg -quality 90 -restart 1 -outfile "pictures/photo 2.jpg" pictures/p2.ppm
cjpeg -quality 75 -outfile pictures/photo3.jpg pictures/p3.ppm
for n in 4 5 6; do
  cjpeg -outfile "pictures/p$n.jpg" "pictures/p$n.ppm"
  djpeg -bmp -outfile "pictures/scan $n.bmp" "pictures/p$n.jpg"
done
rm -f pictures/*.ppm pictures/p?.jpg
ls pictures/*.jpg pictures/*.bmp > list.txt

parallel --will-cite -j 3 "$cut" -q -o 'out/{/.}' 4 3 {} :::: list.txt
"$cut" -q -o ref 4 3 pictures/*.jpg pictures/*.bmp
diff -r out ref
[ "$(find out -name '*.bmp' | wc -l)" -eq 72 ]

# One picture that does not decode: its job fails with its line, the others are cut.
printf 'BM but not a bitmap' > pictures/broken.bmp
ls pictures/*.jpg pictures/*.bmp > list.txt
rm -rf out
status=0
parallel --will-cite -j 3 "$cut" -q -o 'out/{/.}' 4 3 {} :::: list.txt 2> errors.txt || status=$?
[ "$status" -eq 1 ]
[ "$(wc -l < errors.txt)" -eq 1 ]
grep -q '^mosaic-cut: pictures/broken.bmp: ' errors.txt
[ ! -e out/broken ]
diff -r out ref
echo "GNU parallel: 6 pictures cut as one batch cuts them; a broken one fails alone"
