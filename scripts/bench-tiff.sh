#!/usr/bin/env bash
# scripts/bench-tiff.sh: the measurements of mosaic-cut on a TIFF picture, run at the
# end of `make bench` or alone (after scripts/make-bench-fixtures.sh has made
# bench-data/). A 6000 x 4000 16-bit RGB TIFF in deflate strips (made once from the
# bench photo, blurred a little in 16 bits so that its samples use all 16 bits) is cut
# 30 x 20 into TIFF fragments by mosaic-cut, by GraphicsMagick (`gm convert -crop`)
# and by libvips (`vips dzsave --depth one`, TIFF tiles of the same grid), all three
# writing uncompressed files as mosaic-cut does (platform/formats/tiff/tiff_writer.cpp),
# on every core and on two (taskset -c 0,1); each figure the median of BENCH_RUNS runs
# (default 5), alternating. Then checks that our fragments hold 16-bit samples and
# ImageMagick's crops of the picture, and prints each target as met or MISSED with its
# figures, the peak memory against 0.3 x the decoded picture among them.
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
work=$data/tiff
gm=$(command -v gm)
vips=$(command -v vips)

picture=$data/scan-16.tif
if [ ! -f "$picture" ]; then
  "$im" "$data/big.jpg" -depth 16 -blur 0x0.6 -define tiff:rows-per-strip=16 -compress zip "TIFF:$picture.part"
  mv "$picture.part" "$picture"
fi
rm -rf "$work"
mkdir -p "$work"

declare -A walls mems
# measure KEY COMMAND...: one run into an emptied $work/KEY (its working folder), its
# wall time and peak memory kept.
measure() {
  local key=$1 start end
  shift
  rm -rf "${work:?}/$key"
  mkdir -p "$work/$key"
  sync
  start=$(date +%s%N)
  (cd "$work/$key" && /usr/bin/time -f '%M' -o "$work/time.txt" "$@" > /dev/null)
  end=$(date +%s%N)
  walls[$key]+="$(calc "($end - $start) / 1e9") "
  mems[$key]+="$(cat "$work/time.txt") "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }
mem_of() { echo "${mems[$1]}" | median; }

echo "Timing the TIFF cut, $runs runs each, alternating ..."
for ((run = 1; run <= runs; run++)); do
  for cores in all two; do
    pin=()
    [ "$cores" = two ] && pin=(taskset -c 0,1)
    measure "ours_$cores" "${pin[@]}" "$cutter" -q -f tiff -o Moz 30 20 "$picture"
    measure "gm_$cores" "${pin[@]}" "$gm" convert "$picture" -crop 200x200 -compress None +adjoin tile-%d.tif
    measure "vips_$cores" "${pin[@]}" "$vips" dzsave "$picture" tiles --layout google --depth one \
      --tile-size 200 --overlap 0 --suffix .tif
  done
done

count() { find "$1" -type f -name '*.tif' | wc -l; }
# Tiles 1, 37 and 600 against ImageMagick's crops of their rectangles, sample for
# sample at 16 bits; every fragment 16-bit.
same_as_magick() {
  local n x y
  for n in 1 37 600; do
    x=$(((n - 1) % 30 * 200))
    y=$(((n - 1) / 30 * 200))
    "$im" "$picture" -crop "200x200+$x+$y" +repage -depth 16 "rgb:$work/crop.rgb" || return 1
    "$im" "$work/ours_all/Moz/$n.tif" -depth 16 "rgb:$work/ours.rgb" || return 1
    cmp -s "$work/crop.rgb" "$work/ours.rgb" || return 1
  done
  [ "$(count "$work/ours_all/Moz")" -eq 600 ] || return 1
  for n in $(seq 1 600); do
    tiffinfo "$work/ours_all/Moz/$n.tif" 2> /dev/null | grep -q 'Bits/Sample: 16' || return 1
  done
}

verdicts=()
check() {  # check TEXT COMMAND...
  if "${@:2}"; then verdicts+=("met:    $1"); else verdicts+=("MISSED: $1"); fi
}
x() { printf %.2f "$1"; }
ratio() { calc "$1 / $2"; }
megabytes() { printf %.1f "$(calc "$(du -cb "$@" | tail -1 | cut -f1) / 1000000")"; }
for cores in all two; do
  label=$([ "$cores" = all ] && echo "every core" || echo "taskset -c 0,1")
  ours=$(wall_of "ours_$cores")
  gm_wall=$(wall_of "gm_$cores")
  vips_wall=$(wall_of "vips_$cores")
  check "mosaic-cut -f tiff, 16-bit RGB TIFF 6000 x 4000, 30 x 20, $label: >= 5 x faster than GraphicsMagick ($(x "$(ratio "$gm_wall" "$ours")") x: $ours s, gm $gm_wall s)" \
    le 5 "$(ratio "$gm_wall" "$ours")"
  check "mosaic-cut -f tiff, same cut, $label: >= 5 x faster than vips dzsave ($(x "$(ratio "$vips_wall" "$ours")") x: $ours s, vips $vips_wall s)" \
    le 5 "$(ratio "$vips_wall" "$ours")"
done
decoded_kb=$((6000 * 4000 * 6 / 1024))
peak=$(mem_of ours_all)
check "mosaic-cut -f tiff, every core: peak memory <= 0.3 x the decoded picture ($peak KB, $(x "$(calc "$peak / $decoded_kb")") x of $decoded_kb KB; gm $(mem_of gm_all) KB, vips $(mem_of vips_all) KB)" \
  le "$peak" "$(calc "0.3 * $decoded_kb")"
check "mosaic-cut -f tiff: 600 fragments of 16-bit samples, ImageMagick's crops of the picture ($(megabytes "$work/ours_all/Moz") MB of fragments, gm $(megabytes "$work/gm_all") MB, vips $(megabytes "$work/vips_all") MB)" \
  same_as_magick
echo "Targets (TIFF)"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
