#!/usr/bin/env bash
# scripts/bench.sh: the measurements behind `make bench`.
#
# Builds mosaic-bench with optimisations, makes the test pictures, then times one whole
# job (open, cut, preview, write every fragment) on a 6000 x 4000 picture cut 30 x 20
# beside the JPEG decode floor (djpeg) and the general image tools (GraphicsMagick,
# ImageMagick) doing the same cut. Runs alternate between the tools; each figure is the
# median of BENCH_RUNS runs (default 5), each run measured by GNU time with its output
# folder emptied first. Then checks that our fragment files hold the same pixels as
# the other tools' tiles, and that the cost grows with the pixels, not with the tiles.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-bench}
data=$root/bench-data
work=$data/out

scripts/install-deps.sh scripts/packages.txt scripts/bench-packages.txt
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target mosaic-bench -j "$(nproc)" > /dev/null
scripts/make-bench-fixtures.sh "$data"

driver=$root/$build/bench/mosaic-bench
gm=$(command -v gm)
# The ImageMagick of the Debian package, not another `convert` earlier on the path.
im=/usr/bin/convert
[ -x "$im" ] || im=/usr/bin/magick
calc() { awk "BEGIN { print $* }"; }
le() { awk "BEGIN { exit !($1 <= $2) }"; }

# --- timing -------------------------------------------------------------------------
declare -A walls mems stages  # key (key:stage) -> the runs' figures, space-separated

# measure KEY OUTDIR COMMAND...: one run, its output folder emptied first and the files
# of earlier runs written out, so that no run pays for another's writing.
measure() {
  local key=$1 out=$2
  shift 2
  rm -rf "$out"
  mkdir -p "$out"
  sync
  if ! /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt"; then
    echo "FAILED: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  read -r wall kib < "$work/time.txt"
  echo "$key $wall $kib" >> "$runs_file"
  walls[$key]+="$wall "
  mems[$key]+="$kib "
  # mosaic-bench's own stage times, in ms.
  local stage value
  while read -r stage value; do
    stages[$key:$stage]+="$value "
  done < <(awk '/^(open|cut|composite|export) / { print $1, $(NF - 1) }' "$work/stdout.txt")
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }
mb_of() { calc "$(echo "${mems[$1]}" | median) * 1024 / 1000000"; }
stage_of() { echo "${stages[$1:$2]}" | median; }

# Each tool cuts 30 x 20 tiles of 200 x 200; gm numbers its files from 0, the others from 1.
ours()   { measure "$1" "$work/$1" "$driver" "$2" "$3" "$4" "$work/$1"; }
gm_cut() { measure "$1" "$work/$1" "$gm" convert "$2" -crop "$3" +adjoin "BMP3:$work/$1/%d.bmp"; }
im_cut() { measure "$1" "$work/$1" "$im" "$2" -crop "$3@" +repage +adjoin -scene 1 "BMP3:$work/$1/%d.bmp"; }

mkdir -p "$work"
runs_file=$data/runs.txt  # every run's wall time (s) and peak memory (KiB), for a closer look
: > "$runs_file"
big=$data/big.jpg
bmp=$data/big.bmp
# The comparison first, then the scaling runs, each set alternating between its runs.
echo "Timing, $runs runs each, alternating ..."
for ((run = 1; run <= runs; run++)); do
  measure floor "$work/floor" djpeg -ppm -outfile /dev/null "$big"
  ours ours_jpg "$big" 30 20
  gm_cut gm_jpg "$big" 200x200
  im_cut im_jpg "$big" 30x20
  ours ours_bmp "$bmp" 30 20
  gm_cut gm_bmp "$bmp" 200x200
  im_cut im_bmp "$bmp" 30x20
done
for ((run = 1; run <= runs; run++)); do
  ours ours_small "$data/small.jpg" 5 5
  ours scale_6 "$data/6mp.jpg" 30 20
  ours scale_24 "$big" 30 20
  ours scale_96 "$data/96mp.jpg" 30 20
  ours tiles_2 "$big" 2 2
  ours tiles_100 "$big" 100 100
  gm_cut gm_tiles_100 "$big" 60x40
done

floor=$(wall_of floor)
ratio() { calc "$1 / $2"; }
row() {  # row LABEL KEY
  local wall mb
  wall=$(wall_of "$2")
  mb=$(mb_of "$2")
  printf '| %-44s | %7.2f s | %8.1f MB | %6.2f x |\n' "$1" "$wall" "$mb" "$(ratio "$wall" "$floor")"
}

echo
echo "6000 x 4000 picture (72 MB decoded), cut 30 x 20 into 600 BMP files; medians of $runs runs"
echo
echo "| tool                                         | wall      | peak memory | / floor  |"
echo "|----------------------------------------------|-----------|-------------|----------|"
row "djpeg -ppm (decode floor)" floor
row "mosaic-bench, JPEG" ours_jpg
row "gm convert -crop 200x200, JPEG" gm_jpg
row "convert -crop 30x20@, JPEG" im_jpg
row "mosaic-bench, BMP" ours_bmp
row "gm convert -crop 200x200, BMP" gm_bmp
row "convert -crop 30x20@, BMP" im_bmp
echo

# --- scaling ------------------------------------------------------------------------
echo "Scaling of mosaic-bench (JPEG input; stage times from mosaic-bench itself)"
echo
echo "| picture, grid                  | wall      | per MP   | open     | cut      | composite | export   | peak memory | peak / picture |"
echo "|--------------------------------|-----------|----------|----------|----------|-----------|----------|-------------|----------------|"
scale_row() {  # scale_row LABEL KEY MEGAPIXELS
  local wall mb
  wall=$(wall_of "$2")
  mb=$(mb_of "$2")
  printf '| %-30s | %7.2f s | %5.1f ms | %5.0f ms | %5.0f ms | %6.0f ms | %5.0f ms | %8.1f MB | %12.2f x |\n' "$1" \
    "$wall" "$(calc "$wall * 1000 / $3")" "$(stage_of "$2" open)" "$(stage_of "$2" cut)" \
    "$(stage_of "$2" composite)" "$(stage_of "$2" export)" "$mb" "$(calc "$mb / ($3 * 3)")"
}
scale_row "500 x 400, 5 x 5" ours_small 0.2
scale_row "3000 x 2000 (6 MP), 30 x 20" scale_6 6
scale_row "6000 x 4000 (24 MP), 30 x 20" scale_24 24
scale_row "12000 x 8000 (96 MP), 30 x 20" scale_96 96
scale_row "6000 x 4000, 2 x 2" tiles_2 24
scale_row "6000 x 4000, 100 x 100" tiles_100 24
echo

# --- identical output ---------------------------------------------------------------
# ImageMagick writes the same headers as we do; GraphicsMagick puts 72 dpi into the two
# resolution fields (bytes 38 to 45), so with it the rest of each file is compared.
same_files() {  # same_files OURS THEIRS FIRST_NUMBER_OF_THEIRS
  local n
  for ((n = 1; n <= 600; n++)); do
    cmp -s "$1/Moz/$n.bmp" "$2/$((n - 1 + $3)).bmp" || return 1
  done
}
same_pixels() {
  local n a b
  for ((n = 1; n <= 600; n++)); do
    a=$1/Moz/$n.bmp
    b=$2/$((n - 1 + $3)).bmp
    cmp -s -n 38 "$a" "$b" && cmp -s -i 46 "$a" "$b" || return 1
  done
}
verdicts=()
check() {  # check TEXT COMMAND...
  if "${@:2}"; then verdicts+=("met:    $1"); else verdicts+=("MISSED: $1"); fi
}
check "our 600 files from the JPEG are byte-identical to ImageMagick's" same_files "$work/ours_jpg" "$work/im_jpg" 1
check "our 600 files from the BMP are byte-identical to ImageMagick's" same_files "$work/ours_bmp" "$work/im_bmp" 1
check "our 600 files hold GraphicsMagick's pixels and headers (but its resolution fields)" \
  same_pixels "$work/ours_jpg" "$work/gm_jpg" 0

# --- targets ------------------------------------------------------------------------
within() { le "$3" "$(ratio "$1" "$2")" && le "$(ratio "$1" "$2")" "$4"; }
ours_jpg=$(wall_of ours_jpg)
check "whole job <= 2 x the decode floor ($(printf %.2f "$(ratio "$ours_jpg" "$floor")") x)" \
  le "$ours_jpg" "$(calc "2 * $floor")"
check ">= 2.5 x faster than GraphicsMagick from the JPEG ($(printf %.2f "$(ratio "$(wall_of gm_jpg)" "$ours_jpg")") x)" \
  le 2.5 "$(ratio "$(wall_of gm_jpg)" "$ours_jpg")"
check ">= 4 x faster than GraphicsMagick from the BMP ($(printf %.2f "$(ratio "$(wall_of gm_bmp)" "$(wall_of ours_bmp)")") x)" \
  le 4 "$(ratio "$(wall_of gm_bmp)" "$(wall_of ours_bmp)")"
check "peak memory <= 4.2 x the decoded picture ($(printf %.2f "$(ratio "$(mb_of ours_jpg)" 72)") x from the JPEG)" \
  le "$(mb_of ours_jpg)" 302.4
check "peak memory <= 4.2 x the decoded picture ($(printf %.2f "$(ratio "$(mb_of ours_bmp)" 72)") x from the BMP)" \
  le "$(mb_of ours_bmp)" 302.4
# Linear: each further megapixel costs the same, from 6 to 24 MP as from 24 to 96 MP
# (the 600 files cost the same at every size, so the time itself need not scale 4 x).
slope_low=$(calc "($(wall_of scale_24) - $(wall_of scale_6)) / 18")
slope_high=$(calc "($(wall_of scale_96) - $(wall_of scale_24)) / 72")
check "linear in pixels: $(printf %.1f "$(calc "1000 * $slope_low")") ms per further MP from 6 to 24 MP, $(printf %.1f "$(calc "1000 * $slope_high")") from 24 to 96 MP (within 25 %)" \
  within "$slope_high" "$slope_low" 0.75 1.33
# Creating a file costs the same whatever its size, so with 10000 tiles the export grows
# with the tiles; the work on the pixels (cutting and composite) must not.
pixel_work() { calc "$(stage_of "$1" cut) + $(stage_of "$1" composite)"; }
check "flat in tiles: cutting and composite at 100 x 100 take at most 1.5 x those at 2 x 2 ($(printf %.2f "$(ratio "$(pixel_work tiles_100)" "$(pixel_work tiles_2)")") x)" \
  le "$(pixel_work tiles_100)" "$(calc "1.5 * $(pixel_work tiles_2)")"
check "flat in tiles: the whole job at 100 x 100 takes at most 1.5 x that at 2 x 2 ($(printf %.2f "$(ratio "$(wall_of tiles_100)" "$(wall_of tiles_2)")") x; export $(printf %.0f "$(calc "1000 * $(stage_of tiles_100 export) / 10000")") us a file; GraphicsMagick takes $(wall_of gm_tiles_100) s for these 10000 files)" \
  le "$(wall_of tiles_100)" "$(calc "1.5 * $(wall_of tiles_2)")"
echo "Targets"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
