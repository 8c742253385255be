#!/usr/bin/env bash
# scripts/bench-large.sh: the measurements of mosaic-cut on pictures past one core and
# past the memory a picture held whole may take, run at the end of `make bench` or alone
# (after scripts/make-bench-fixtures.sh has made bench-data/). Times, as the median of
# BENCH_RUNS runs (default 5; BENCH_LARGE_RUNS, default 3, for the pictures of a gigapixel)
# alternating, on every core and on two (taskset -c 0,1):
# - the lossless JPEG fragments of the 4800 x 3200 4:2:0 photo cut 30 x 20, without and
#   with restart markers, beside djpeg -ppm decoding the same file, with the peak memory
#   beside one copy of the picture's coefficients;
# - a 36000 x 36000 JPEG cut 100 x 100 into BMP (tiles of 360 x 360) and a 40000 x 30000
#   BMP cut 100 x 75 (tiles of 400 x 400), each beside libvips' dzsave writing the same
#   BMP tiles, and the time per megapixel beside that of the 6000 x 4000 picture's cut
#   30 x 20 (the same picture as JPEG and as BMP).
# Prints each target as met or MISSED with its figures.
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
large_runs=${BENCH_LARGE_RUNS:-3}
work=$data/large
warm=$root/$build/warm-memory

[ -x "$warm" ] || g++ -std=c++20 -O2 -o "$warm" scripts/warm-memory.cpp
rm -rf "$work"
mkdir -p "$work"

declare -A walls mems
# measure KEY COMMAND...: one run into an emptied $work/KEY (the files of earlier runs
# written out first), its wall time and peak memory kept, its files then removed; the
# memory in the state every run meets (see bench.sh).
measure() {
  local key=$1 start end kib
  shift
  rm -rf "${work:?}/$key"
  mkdir -p "$work/$key"
  sync
  "$warm"
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$work/time.txt" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt"; then
    echo "FAILED: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  read -r kib < "$work/time.txt"
  walls[$key]+="$(calc "($end - $start) / 1e9") "
  mems[$key]+="$kib "
  # A gigapixel cut writes 4 GB of tiles: none is kept for the next run.
  rm -rf "${work:?}/$key"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }
mb_of() { calc "$(echo "${mems[$1]}" | median) * 1024 / 1000000"; }

photo=$data/photo-420.jpg
photo_restarts=$data/photo-420-restarts.jpg
huge_jpg=$data/huge.jpg
huge_bmp=$data/huge.bmp
# libvips reads BMP files through ImageMagick, whose limits refuse this one: it cuts the
# same pixels from a PPM file, which it reads itself.
huge_ppm=$data/huge.ppm
on=()
floor_of() { measure "$1" "${on[@]}" djpeg -ppm -outfile /dev/null "$2"; }
lossless_of() { measure "$1" "${on[@]}" "$cutter" -q -f jpeg -o "$work/$1/Moz" 30 20 "$2"; }
cut_of() { measure "$1" "${on[@]}" "$cutter" -q -o "$work/$1/Moz" "$3" "$4" "$2"; }
# dzsave's one level of tiles, without overlap, each a BMP file (through ImageMagick).
vips_of() { measure "$1" "${on[@]}" vips dzsave "$2" "$work/$1/tiles" --tile-size "$3" --overlap 0 --depth one --suffix .bmp; }

sets=(all two)
declare -A set_command=([all]="" [two]="taskset -c 0,1")
declare -A set_label=([all]="all $(nproc) cores" [two]="two cores (taskset -c 0,1)")
for set in "${sets[@]}"; do
  read -r -a on <<< "${set_command[$set]}"
  echo "Timing on ${set_label[$set]}, $runs runs each ($large_runs for the gigapixel pictures), alternating ..."
  for ((run = 1; run <= runs; run++)); do
    floor_of "floor_$set" "$photo"
    lossless_of "lossless_$set" "$photo"
    floor_of "floor_restarts_$set" "$photo_restarts"
    lossless_of "lossless_restarts_$set" "$photo_restarts"
    cut_of "cut24_jpg_$set" "$data/big.jpg" 30 20
    cut_of "cut24_bmp_$set" "$data/big.bmp" 30 20
  done
  for ((run = 1; run <= large_runs; run++)); do
    cut_of "huge_jpg_$set" "$huge_jpg" 100 100
    vips_of "vips_jpg_$set" "$huge_jpg" 360
    cut_of "huge_bmp_$set" "$huge_bmp" 100 75
    vips_of "vips_bmp_$set" "$huge_ppm" 400
  done
done

# One copy of the photo's coefficients: 4:2:0, 600 x 400 luma blocks and 300 x 200 of
# each colour, 128 bytes a block.
coefficients_mb=$(calc "(600 * 400 + 2 * 300 * 200) * 128 / 1000000")
row() {  # row LABEL KEY FLOOR_KEY
  printf '| %-52s | %7.3f s | %8.1f MB | %6.2f x |\n' "$1" "$(wall_of "$2")" "$(mb_of "$2")" \
    "$(calc "$(wall_of "$2") / $(wall_of "$3")")"
}
for set in "${sets[@]}"; do
  echo
  echo "Pictures past one core and past memory, on ${set_label[$set]}; medians"
  echo
  echo "| tool                                                 | wall      | peak memory | / floor  |"
  echo "|------------------------------------------------------|-----------|-------------|----------|"
  row "djpeg -ppm, JPEG 4800 x 3200 4:2:0" "floor_$set" "floor_$set"
  row "mosaic-cut -f jpeg 30 20, that JPEG" "lossless_$set" "floor_$set"
  row "djpeg -ppm, the same with restart markers" "floor_restarts_$set" "floor_restarts_$set"
  row "mosaic-cut -f jpeg 30 20, that JPEG" "lossless_restarts_$set" "floor_restarts_$set"
  row "mosaic-cut 30 20, JPEG 6000 x 4000 (24 MP)" "cut24_jpg_$set" "cut24_jpg_$set"
  row "mosaic-cut 100 100, JPEG 36000 x 36000 (1296 MP)" "huge_jpg_$set" "cut24_jpg_$set"
  row "vips dzsave, the same 360 x 360 BMP tiles" "vips_jpg_$set" "cut24_jpg_$set"
  row "mosaic-cut 30 20, BMP 6000 x 4000 (24 MP)" "cut24_bmp_$set" "cut24_bmp_$set"
  row "mosaic-cut 100 75, BMP 40000 x 30000 (1200 MP)" "huge_bmp_$set" "cut24_bmp_$set"
  row "vips dzsave, the same 400 x 400 BMP tiles, from PPM" "vips_bmp_$set" "cut24_bmp_$set"
done
echo

verdicts=()
check() {  # check TEXT COMMAND...
  if "${@:2}"; then verdicts+=("met:    $1"); else verdicts+=("MISSED: $1"); fi
}
x() { printf %.2f "$1"; }
for set in "${sets[@]}"; do
  label=${set_label[$set]}
  for input in "" _restarts; do
    ours=$(wall_of "lossless${input}_$set")
    floor=$(wall_of "floor${input}_$set")
    limit=0.8
    name="the 4800 x 3200 photo"
    [ -n "$input" ] && limit=0.3 && name="the 4800 x 3200 photo with restart markers"
    check "mosaic-cut -f jpeg, $label: lossless fragments of $name <= $limit x djpeg -ppm of it ($(x "$(calc "$ours / $floor")") x: $ours s, djpeg $floor s)" \
      le "$ours" "$(calc "$limit * $floor")"
    mb=$(mb_of "lossless${input}_$set")
    check "mosaic-cut -f jpeg, $label: peak memory for $name <= 1.5 x one copy of its coefficients ($(x "$(calc "$mb / $coefficients_mb")") x: $(printf %.1f "$mb") MB, the coefficients $coefficients_mb MB)" \
      le "$mb" "$(calc "1.5 * $coefficients_mb")"
  done
  for input in jpg bmp; do
    ours=$(wall_of "huge_${input}_$set")
    vips=$(wall_of "vips_${input}_$set")
    mb=$(mb_of "huge_${input}_$set")
    megapixels=1296
    [ "$input" = bmp ] && megapixels=1200
    name="the 36000 x 36000 JPEG cut 100 x 100"
    [ "$input" = bmp ] && name="the 40000 x 30000 BMP cut 100 x 75"
    check "mosaic-cut, $label: $name, peak memory <= 300 MB ($(printf %.1f "$mb") MB)" le "$mb" 300
    check "mosaic-cut, $label: $name >= 2 x faster than vips dzsave writing the same BMP tiles ($(x "$(calc "$vips / $ours")") x: $ours s, vips $vips s)" \
      le 2 "$(calc "$vips / $ours")"
    per_mp=$(calc "1000 * $ours / $megapixels")
    per_mp_24=$(calc "1000 * $(wall_of "cut24_${input}_$set") / 24")
    check "mosaic-cut, $label: $name takes $(printf %.2f "$per_mp") ms a megapixel, within 25 % of the 24 MP cut's $(printf %.2f "$per_mp_24") ms ($(x "$(calc "$per_mp / $per_mp_24")") x)" \
      le "$(calc "$per_mp / $per_mp_24")" 1.25
  done
done
echo "Targets of the large pictures"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
