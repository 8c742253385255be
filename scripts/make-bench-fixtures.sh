#!/usr/bin/env bash
# scripts/make-bench-fixtures.sh DIR
# Makes the pictures the measurements use, the same bytes on every run: a 6000 x 4000
# photo-like JPEG at quality 90 (big.jpg) and the same picture as a 24-bit BMP
# (big.bmp, decoded from big.jpg, so both hold identical pixels), a 500 x 400 JPEG
# (small.jpg), and 6 and 96 megapixel JPEGs (6mp.jpg, 96mp.jpg) for the scaling check;
# and the big picture once more with a restart marker at every row of MCUs, as many
# cameras write them (big-restarts.jpg); and a 4800 x 3200 photo with 4:2:0 sampling
# (photo-420.jpg), whose blocks of 16 x 16 pixels a lossless cut into 160 x 160 tiles
# keeps whole, and once more with a restart marker at every row of MCUs
# (photo-420-restarts.jpg); and pictures larger than memory may hold whole: a
# 36000 x 36000 JPEG (huge.jpg, 1.3 gigapixels) and a 40000 x 30000 BMP (huge.bmp,
# 3.6 GB, written by the generator itself, row by row; and huge.ppm, the same pixels).
# Pictures already made by the same generator and encoder are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: make-bench-fixtures.sh DIR}
mkdir -p "$dir"

stamp=$( (cat "$here/make-bench-fixtures.cpp" "$0"; cjpeg -version 2>&1) | sha256sum | cut -d' ' -f1)
if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ]; then
  exit 0
fi
rm -f "$dir/stamp"

generator="$dir/make-bench-fixtures"
g++ -std=c++20 -O2 -o "$generator" "$here/make-bench-fixtures.cpp"

jpeg() {  # jpeg WIDTH HEIGHT FILE [CJPEG OPTIONS...]
  echo "Making $3 ($1 x $2)"
  "$generator" "$1" "$2" | cjpeg -quality 90 "${@:4}" -outfile "$3.part"
  mv "$3.part" "$3"
}
jpeg 6000 4000 "$dir/big.jpg"
jpeg 6000 4000 "$dir/big-restarts.jpg" -restart 1
djpeg -bmp -outfile "$dir/big.bmp.part" "$dir/big.jpg" && mv "$dir/big.bmp.part" "$dir/big.bmp"
jpeg 500 400 "$dir/small.jpg"
jpeg 3000 2000 "$dir/6mp.jpg"
jpeg 4800 3200 "$dir/photo-420.jpg" -sample 2x2
jpeg 12000 8000 "$dir/96mp.jpg"
jpeg 4800 3200 "$dir/photo-420-restarts.jpg" -sample 2x2 -restart 1
jpeg 36000 36000 "$dir/huge.jpg"
echo "Making $dir/huge.bmp (40000 x 30000)"
"$generator" 40000 30000 "$dir/huge.bmp.part" && mv "$dir/huge.bmp.part" "$dir/huge.bmp"
# The same pixels as a PPM file, for libvips, which reads a BMP through ImageMagick and
# its limits (none this large).
echo "Making $dir/huge.ppm (40000 x 30000)"
"$generator" 40000 30000 > "$dir/huge.ppm.part" && mv "$dir/huge.ppm.part" "$dir/huge.ppm"
rm -f "$generator"
echo "$stamp" > "$dir/stamp"
