#!/usr/bin/env bash
# scripts/bench-grids.sh: the measurements of mosaic-cut's grids beyond COLUMNS ROWS,
# run at the end of `make bench` or alone (after scripts/make-bench-fixtures.sh has
# made bench-data/). Times, as the median of BENCH_RUNS runs (default 5) alternating:
# the 6000 x 4000 photo cut 30 x 20 with --overlap 8 beside the same cut without it,
# every tile then checked against ImageMagick's crop of its rectangle, byte for byte;
# and a 4096 x 4096 sheet of 64 x 64 frames of 62 x 62 pixels with a margin of 1 and
# spacing of 2, cut to PNG, beside the same number of frames without them. Prints each
# target as met or MISSED with its figures.
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
work=$data/grids

big=$data/big.jpg
sheet=$data/sheet-4096.bmp
[ -f "$sheet" ] || "$im" "$big" -resize '4096x4096!' "BMP3:$sheet"
rm -rf "$work"
mkdir -p "$work"

declare -A walls
# measure KEY COMMAND...: one run into an emptied $work/KEY, its wall time kept.
measure() {
  local key=$1 start end
  shift
  rm -rf "${work:?}/$key"
  mkdir -p "$work/$key"
  sync
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" > /dev/null
  end=$(date +%s%N)
  walls[$key]+="$(calc "($end - $start) / 1e9") "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }

echo "Timing the grids, $runs runs each, alternating ..."
for ((run = 1; run <= runs; run++)); do
  measure plain "$cutter" -q -o "$work/plain" 30 20 "$big"
  measure overlap "$cutter" -q --overlap 8 -o "$work/overlap" 30 20 "$big"
  measure frames "$cutter" -q -f png --tile 64x64 -o "$work/frames" "$sheet"
  measure sheet "$cutter" -q -f png --tile 62x62 --margin 1 --spacing 2 -o "$work/sheet" "$sheet"
done

# ImageMagick crops each tile's rectangle from one decoding of the photo: cells of
# 200 x 200, each reaching 8 pixels further within the picture.
crop_arguments() {
  local n=1 row column x y w h
  for ((row = 0; row < 20; row++)); do
    for ((column = 0; column < 30; column++)); do
      x=$((column * 200 - 8)); w=216
      [ $x -lt 0 ] && x=0 && w=208
      [ $column -eq 29 ] && w=$((6000 - x))
      y=$((row * 200 - 8)); h=216
      [ $y -lt 0 ] && y=0 && h=208
      [ $row -eq 19 ] && h=$((4000 - y))
      printf '( mpr:photo -crop %dx%d+%d+%d +repage -write BMP3:%s/%d.bmp +delete )\n' "$w" "$h" "$x" "$y" \
        "$work/magick" "$n"
      n=$((n + 1))
    done
  done
}
same_as_magick() {
  mkdir -p "$work/magick"
  # shellcheck disable=SC2046
  # The last image only gives convert an output to write, into null:.
  "$im" "$big" -write mpr:photo +delete $(crop_arguments) -size 1x1 xc:black null: || return 1
  local n
  for ((n = 1; n <= 600; n++)); do cmp -s "$work/overlap/$n.bmp" "$work/magick/$n.bmp" || return 1; done
}
count() { find "$1" -type f | wc -l; }

verdicts=()
check() {  # check TEXT COMMAND...
  if "${@:2}"; then verdicts+=("met:    $1"); else verdicts+=("MISSED: $1"); fi
}
x() { printf %.2f "$1"; }
plain=$(wall_of plain)
overlap=$(wall_of overlap)
check "mosaic-cut --overlap 8, JPEG 6000 x 4000, 30 x 20: <= 1.1 x the cut without overlap ($(x "$(calc "$overlap / $plain")") x: $overlap s, without $plain s)" \
  le "$overlap" "$(calc "1.1 * $plain")"
check "mosaic-cut --overlap 8: its 600 files are byte-identical to ImageMagick's crops of their rectangles" same_as_magick
frames=$(wall_of frames)
sheet_wall=$(wall_of sheet)
check "mosaic-cut -f png, sheet 4096 x 4096 of 62 x 62 frames, margin 1, spacing 2: within 10 % of as many frames without them ($(x "$(calc "$sheet_wall / $frames")") x: $sheet_wall s, without $frames s; $(count "$work/sheet") and $(count "$work/frames") files)" \
  le "$sheet_wall" "$(calc "1.1 * $frames")"
echo "Targets (grids)"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
