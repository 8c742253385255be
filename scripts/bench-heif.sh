#!/usr/bin/env bash
# scripts/bench-heif.sh: the measurement of mosaic-cut on a phone-sized HEIF photo, run
# at the end of `make bench` or alone (after scripts/make-bench-fixtures.sh has made
# bench-data/). A 24 MP HEIF picture, made once by heif-enc from the 6000 x 4000
# photo-like JPEG of the fixtures, cut 30 x 20 into PNG fragments beside heif-convert
# decoding it into one PNG file: the median of BENCH_RUNS runs (default 5) of each,
# alternating, on every core and on two (taskset -c 0,1), with each one's peak memory.
# The first and last fragments are then checked against the same rectangles of
# heif-convert's picture (ImageMagick's count of differing pixels). Prints the target
# as met or MISSED with its figures.
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
work=$data/heif

photo=$data/photo-24mp.heic
if [ ! -f "$photo" ]; then
  echo "Making $photo (6000 x 4000) with heif-enc"
  heif-enc -q 80 -o "$photo.part.heic" "$data/big.jpg" > /dev/null
  mv "$photo.part.heic" "$photo"
fi
rm -rf "$work"
mkdir -p "$work"

declare -A walls peaks
# measure KEY COMMAND...: one run into an emptied $work/KEY, its wall time and peak
# memory (MB) kept.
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
  peaks[$key]+="$(calc "$(cat "$work/time.txt") / 1024") "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }
peak_of() { printf %.0f "$(echo "${peaks[$1]}" | median)"; }

declare -A set_command=([all]="" [two]="taskset -c 0,1")
declare -A set_label=([all]="all $(nproc) cores" [two]="two cores (taskset -c 0,1)")
echo "Timing the HEIF photo, $runs runs each, alternating ..."
for set in all two; do
  for ((run = 1; run <= runs; run++)); do
    # shellcheck disable=SC2086  # the set's command is empty or words
    measure "cut_$set" ${set_command[$set]} "$cutter" -q -f png -o "$work/cut_$set/Moz" 30 20 "$photo"
    # shellcheck disable=SC2086
    measure "convert_$set" ${set_command[$set]} heif-convert "$photo" "$work/convert_$set/whole.png"
  done
done

# The first and the last fragment against heif-convert's picture.
differing() {  # differing FRAGMENT X Y
  "$im" "$work/convert_all/whole.png" -crop "200x200+$2+$3" +repage "$work/crop.png"
  compare -metric AE "$work/crop.png" "$1" null: 2>&1 || true
}
first=$(differing "$work/cut_all/Moz/1.png" 0 0)
last=$(differing "$work/cut_all/Moz/600.png" 5800 3800)
if [ "$first" = 0 ] && [ "$last" = 0 ]; then
  pixels="fragments 1 and 600 are heif-convert's pixels"
else
  pixels="fragments 1 and 600 differ from heif-convert's pixels in $first and $last of 40000"
fi

echo "Targets (HEIF)"
for set in all two; do
  cut=$(printf %.2f "$(wall_of "cut_$set")")
  whole=$(printf %.2f "$(wall_of "convert_$set")")
  verdict=MISSED
  le "$cut" "$(calc "1.3 * $whole")" && verdict=met
  echo "  $verdict: mosaic-cut, ${set_label[$set]}: 24 MP HEIF photo cut 30 x 20 into PNG <= 1.3 x heif-convert into one PNG ($(printf %.2f "$(calc "$cut / $whole")") x: $cut s, heif-convert $whole s; peak memory $(peak_of "cut_$set") MB, heif-convert $(peak_of "convert_$set") MB; $pixels)"
done
rm -rf "$work"
