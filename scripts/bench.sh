#!/usr/bin/env bash
# scripts/bench.sh: the measurements behind `make bench`.
#
# Builds mosaic-bench with optimisations, makes the test pictures, then times one whole
# job (open, cut, preview, write every fragment) on a 6000 x 4000 picture cut 30 x 20
# beside the JPEG decode floor (djpeg) and the general image tools (GraphicsMagick,
# ImageMagick) doing the same cut: from a JPEG without restart markers, from the same
# picture with a marker at every row of MCUs, and from the BMP; once on every core and
# once on two (taskset -c 0,1). Runs alternate between the tools; each figure is the
# median of BENCH_RUNS runs (default 5), each run measured by GNU time with its output
# folder emptied first. Then checks that our fragment files hold the same pixels as
# the other tools' tiles, and that the cost grows with the pixels, not with the tiles,
# and prints every target as met or missed with its figures. mosaic-cut, the command
# line, runs beside them on the same pictures, and on a batch of 100 pictures of 6 MP
# cut 10 x 10 beside GraphicsMagick, both run by xargs -P with one process per
# processor. On every core, mosaic-cut also writes PNG fragments of the 6000 x 4000
# photo beside GraphicsMagick writing the same PNG tiles, and cuts a 4800 x 3200 4:2:0
# photo into lossless JPEG fragments beside djpeg decoding it, each fragment checked
# against jpegtran's crop. The windows' job on the 6000 x 4000 JPEG also runs cold, right
# after GraphicsMagick and without the memory warmed first, as a user's machine runs it
# among other programs, against the same job warm. Then the grids beyond COLUMNS ROWS
# (scripts/bench-grids.sh), the picture kinds (bench-png, bench-tiff, bench-heif) and the
# pictures past one core and past memory (scripts/bench-large.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-bench}
data=$root/bench-data
work=$data/out

scripts/install-deps.sh scripts/packages.txt scripts/bench-packages.txt
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target mosaic-bench mosaic-cut -j "$(nproc)" > /dev/null
scripts/make-bench-fixtures.sh "$data"

driver=$root/$build/bench/mosaic-bench
cutter=$root/$build/cli/mosaic-cut
warm=$root/$build/warm-memory
g++ -std=c++20 -O2 -o "$warm" scripts/warm-memory.cpp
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
  # On a virtual machine that hands free memory back to its host (free page reporting),
  # memory left unused for a few seconds costs the next process that touches it a
  # fault in the host as well, about 4 ms per MB here, which can triple a run; which
  # tool's turn that is would depend on the order of the runs. Touching 1 GiB in huge
  # pages just before each run gives every tool memory in the same state. The cold runs
  # (cold_of) skip it: they meet memory as a user's machine leaves it, right after
  # another program.
  [ "${cold:-0}" = 1 ] || "$warm"
  # GNU time gives the peak memory; its wall time has only 10 ms steps, so the wall
  # time is read from the clock in nanoseconds around it.
  local start end kib
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$work/time.txt" "$@" > "$work/stdout.txt" 2> "$work/stderr.txt"; then
    echo "FAILED: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  read -r kib < "$work/time.txt"
  local wall
  wall=$(calc "($end - $start) / 1e9")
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

# Each tool cuts 30 x 20 tiles of 200 x 200; gm numbers its files from 0, the others from
# 1. $on is the command the set of runs is started under (nothing, or taskset).
on=()
ours()   { measure "$1" "$work/$1" "${on[@]}" "$driver" "$2" "$3" "$4" "$work/$1"; }
# The windows' path cold: the same job run right after a peer (GraphicsMagick), without
# the memory warmed first.
cold_of() { cold=1 measure "$1" "$work/$1" "${on[@]}" "$driver" "$2" "$3" "$4" "$work/$1"; }
gm_cut() { measure "$1" "$work/$1" "${on[@]}" "$gm" convert "$2" -crop "$3" +adjoin "BMP3:$work/$1/%d.bmp"; }
im_cut() { measure "$1" "$work/$1" "${on[@]}" "$im" "$2" -crop "$3@" +repage +adjoin -scene 1 "BMP3:$work/$1/%d.bmp"; }
floor_of() { measure "$1" "$work/$1" "${on[@]}" djpeg -ppm -outfile /dev/null "$2"; }
# mosaic-cut writes into OUTDIR/Moz, as the windows do, so the same checks compare both.
cut_of() { measure "$1" "$work/$1" "${on[@]}" "$cutter" -q -o "$work/$1/Moz" "$3" "$4" "$2"; }
# Fragments of other kinds: PNG (GraphicsMagick writes its PNG tiles as 24-bit RGB, as
# we do) and lossless JPEG.
cut_as() { measure "$1" "$work/$1" "${on[@]}" "$cutter" -q -f "$2" -o "$work/$1/Moz" "$4" "$5" "$3"; }
gm_png() { measure "$1" "$work/$1" "${on[@]}" "$gm" convert "$2" -crop "$3" +adjoin "PNG24:$work/$1/%d.png"; }
# The batch: 100 pictures, each cut by a process of its own, as many at a time as there
# are processors; each tool's files for picture NAME go to OUTDIR/NAME/ (ours) or
# OUTDIR/NAME_%d.bmp (GraphicsMagick, which makes no folders).
batch_pictures() { for ((n = 1; n <= 100; n++)); do printf 'b%03d\n' "$n"; done; }
batch_of() {  # batch_of KEY TOOL PROCESSES
  local out=$work/$1
  if [ "$2" = ours ]; then
    batch_pictures > "$work/batch.txt"
    measure "$1" "$out" "${on[@]}" xargs -a "$work/batch.txt" -P "$3" -I{} "$cutter" -q -o "$out/{}" 10 10 \
      "$data/batch/{}.jpg"
  else
    batch_pictures > "$work/batch.txt"
    measure "$1" "$out" "${on[@]}" xargs -a "$work/batch.txt" -P "$3" -I{} "$gm" convert "$data/batch/{}.jpg" \
      -crop 300x200 +adjoin "BMP3:$out/{}_%d.bmp"
  fi
}

mkdir -p "$work" "$data/batch"
for ((n = 1; n <= 100; n++)); do
  batch_file=$(printf '%s/batch/b%03d.jpg' "$data" "$n")
  cmp -s "$data/6mp.jpg" "$batch_file" || cp "$data/6mp.jpg" "$batch_file"
done
runs_file=$data/runs.txt  # every run's wall time (s) and peak memory (KiB), for a closer look
: > "$runs_file"
big=$data/big.jpg
restarts=$data/big-restarts.jpg
bmp=$data/big.bmp
photo420=$data/photo-420.jpg
# The comparison on every core, then on two, then the scaling runs; each set alternates
# between its runs. ImageMagick runs only on every core: it is there for the identical
# output.
cores=$(nproc)
sets=(all two)
declare -A set_command=([all]="" [two]="taskset -c 0,1")
declare -A set_label=([all]="all $cores cores" [two]="two cores (taskset -c 0,1)")
declare -A set_processes=([all]=$cores [two]=2)
for set in "${sets[@]}"; do
  read -r -a on <<< "${set_command[$set]}"
  echo "Timing on ${set_label[$set]}, $runs runs each, alternating ..."
  for ((run = 1; run <= runs; run++)); do
    floor_of "floor_$set" "$big"
    floor_of "floor_restarts_$set" "$restarts"
    ours "ours_jpg_$set" "$big" 30 20
    ours "ours_restarts_$set" "$restarts" 30 20
    gm_cut "gm_jpg_$set" "$big" 200x200
    cold_of "ours_cold_$set" "$big" 30 20
    ours "ours_bmp_$set" "$bmp" 30 20
    gm_cut "gm_bmp_$set" "$bmp" 200x200
    cut_of "cut_jpg_$set" "$big" 30 20
    cut_of "cut_restarts_$set" "$restarts" 30 20
    cut_of "cut_bmp_$set" "$bmp" 30 20
    # Two rows of tiles are the whole picture: the byte budget, not the grid, bounds it.
    cut_of "cut_jpg_2_$set" "$big" 2 2
    cut_of "cut_bmp_2_$set" "$bmp" 2 2
    batch_of "batch_ours_$set" ours "${set_processes[$set]}"
    batch_of "batch_gm_$set" gm "${set_processes[$set]}"
    if [ "$set" = all ]; then
      im_cut im_jpg "$big" 30x20
      im_cut im_bmp "$bmp" 30x20
      cut_as cut_png png "$big" 30 20
      gm_png gm_png "$big" 200x200
      floor_of floor_420 "$photo420"
      cut_as cut_lossless jpeg "$photo420" 30 20
    fi
  done
done
on=()
for ((run = 1; run <= runs; run++)); do
  ours ours_small "$data/small.jpg" 5 5
  ours scale_6 "$data/6mp.jpg" 30 20
  ours scale_24 "$big" 30 20
  ours scale_96 "$data/96mp.jpg" 30 20
  ours tiles_2 "$big" 2 2
  ours tiles_100 "$big" 100 100
  gm_cut gm_tiles_100 "$big" 60x40
  cut_of cut_scale_6 "$data/6mp.jpg" 30 20
  cut_of cut_scale_24 "$big" 30 20
  cut_of cut_scale_96 "$data/96mp.jpg" 30 20
done

ratio() { calc "$1 / $2"; }
row() {  # row LABEL KEY FLOOR_KEY
  local wall mb
  wall=$(wall_of "$2")
  mb=$(mb_of "$2")
  printf '| %-44s | %7.3f s | %8.1f MB | %6.2f x |\n' "$1" "$wall" "$mb" "$(ratio "$wall" "$(wall_of "$3")")"
}

for set in "${sets[@]}"; do
  echo
  echo "6000 x 4000 picture (72 MB decoded), cut 30 x 20 into 600 BMP files, on ${set_label[$set]}; medians of $runs runs"
  echo
  echo "| tool                                         | wall      | peak memory | / floor  |"
  echo "|----------------------------------------------|-----------|-------------|----------|"
  row "djpeg -ppm (decode floor)" "floor_$set" "floor_$set"
  row "djpeg -ppm, JPEG with restart markers" "floor_restarts_$set" "floor_$set"
  row "mosaic-bench, JPEG" "ours_jpg_$set" "floor_$set"
  row "mosaic-bench, JPEG with restart markers" "ours_restarts_$set" "floor_restarts_$set"
  row "mosaic-bench, JPEG, cold (after gm)" "ours_cold_$set" "floor_$set"
  row "gm convert -crop 200x200, JPEG" "gm_jpg_$set" "floor_$set"
  [ "$set" = all ] && row "convert -crop 30x20@, JPEG" im_jpg floor_all
  row "mosaic-bench, BMP" "ours_bmp_$set" "floor_$set"
  row "gm convert -crop 200x200, BMP" "gm_bmp_$set" "floor_$set"
  [ "$set" = all ] && row "convert -crop 30x20@, BMP" im_bmp floor_all
  row "mosaic-cut, JPEG" "cut_jpg_$set" "floor_$set"
  row "mosaic-cut, JPEG with restart markers" "cut_restarts_$set" "floor_restarts_$set"
  row "mosaic-cut, BMP" "cut_bmp_$set" "floor_$set"
  row "mosaic-cut, JPEG, 2 x 2" "cut_jpg_2_$set" "floor_$set"
  row "mosaic-cut, BMP, 2 x 2" "cut_bmp_2_$set" "floor_$set"
  if [ "$set" = all ]; then
    echo
    echo "Fragments of other kinds, on ${set_label[$set]}; medians of $runs runs"
    echo
    echo "| tool                                         | wall      | peak memory | / floor  |"
    echo "|----------------------------------------------|-----------|-------------|----------|"
    row "mosaic-cut -f png, JPEG 6000 x 4000, 30 x 20" cut_png floor_all
    row "gm convert -crop 200x200 PNG24:" gm_png floor_all
    row "djpeg -ppm, JPEG 4800 x 3200 4:2:0 (floor)" floor_420 floor_420
    row "mosaic-cut -f jpeg, that JPEG, 30 x 20" cut_lossless floor_420
  fi
  echo
  echo "Batch of 100 pictures of 3000 x 2000 (6 MP), cut 10 x 10, xargs -P ${set_processes[$set]}, on ${set_label[$set]}"
  echo
  echo "| tool                                         | wall      | peak memory | / ours   |"
  echo "|----------------------------------------------|-----------|-------------|----------|"
  row "mosaic-cut" "batch_ours_$set" "batch_ours_$set"
  row "gm convert -crop 300x200" "batch_gm_$set" "batch_ours_$set"
  echo
  echo "Stages of mosaic-bench (ms, from mosaic-bench itself)"
  echo
  echo "| input                                        | open     | cut      | composite | export   |"
  echo "|----------------------------------------------|----------|----------|-----------|----------|"
  for input in jpg restarts bmp; do
    key=ours_${input}_$set
    printf '| %-44s | %5.0f ms | %5.0f ms | %6.0f ms | %5.0f ms |\n' "$input" "$(stage_of "$key" open)" \
      "$(stage_of "$key" cut)" "$(stage_of "$key" composite)" "$(stage_of "$key" export)"
  done
done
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
echo "Scaling of mosaic-cut (JPEG input, cut 30 x 20)"
echo
echo "| picture                        | wall      | per MP   | peak memory | peak / picture |"
echo "|--------------------------------|-----------|----------|-------------|----------------|"
cut_scale_row() {  # cut_scale_row LABEL KEY MEGAPIXELS
  local wall mb
  wall=$(wall_of "$2")
  mb=$(mb_of "$2")
  printf '| %-30s | %7.3f s | %5.1f ms | %8.1f MB | %12.2f x |\n' "$1" "$wall" "$(calc "$wall * 1000 / $3")" "$mb" \
    "$(calc "$mb / ($3 * 3)")"
}
cut_scale_row "3000 x 2000 (6 MP)" cut_scale_6 6
cut_scale_row "6000 x 4000 (24 MP)" cut_scale_24 24
cut_scale_row "12000 x 8000 (96 MP)" cut_scale_96 96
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
check "our 600 files from the JPEG are byte-identical to ImageMagick's" same_files "$work/ours_jpg_all" "$work/im_jpg" 1
check "our 600 files from the BMP are byte-identical to ImageMagick's" same_files "$work/ours_bmp_all" "$work/im_bmp" 1
check "our 600 files hold GraphicsMagick's pixels and headers (but its resolution fields)" \
  same_pixels "$work/ours_jpg_all" "$work/gm_jpg_all" 0
check "our 600 files from the JPEG with restart markers are byte-identical to those from the JPEG without" \
  same_files "$work/ours_restarts_all" "$work/ours_jpg_all/Moz" 1
for input in jpg restarts bmp; do
  check "our 600 files from the $input on two cores are byte-identical to those on all cores" \
    same_files "$work/ours_${input}_two" "$work/ours_${input}_all/Moz" 1
done
for set in "${sets[@]}"; do
  for input in jpg restarts bmp; do
    check "mosaic-cut, ${set_label[$set]}: its 600 files from the $input are byte-identical to the windows' export" \
      same_files "$work/cut_${input}_$set" "$work/ours_${input}_all/Moz" 1
  done
done
check "mosaic-cut: its 600 files from the JPEG are byte-identical to ImageMagick's" \
  same_files "$work/cut_jpg_all" "$work/im_jpg" 1
check "mosaic-cut: its 600 files from the BMP are byte-identical to ImageMagick's" \
  same_files "$work/cut_bmp_all" "$work/im_bmp" 1

# The PNG fragments hold the BMP fragments' pixels: ImageMagick reads the 600 of each
# kind, in order, and writes their RGB bytes one after the other into one file (not
# appended into one picture, which its resource policy would refuse as too tall).
tiles_in_order() { for ((n = 1; n <= 600; n++)); do echo "$1/$n.$2"; done; }
same_decoded() {  # same_decoded FOLDER_A EXT_A FOLDER_B EXT_B
  # shellcheck disable=SC2046
  "$im" $(tiles_in_order "$1" "$2") -depth 8 "rgb:$work/a.rgb" &&
    "$im" $(tiles_in_order "$3" "$4") -depth 8 "rgb:$work/b.rgb" && cmp -s "$work/a.rgb" "$work/b.rgb"
}
check "mosaic-cut -f png: its 600 PNG files hold the pixels of its 600 BMP files, as ImageMagick reads both" \
  same_decoded "$work/cut_png/Moz" png "$work/cut_jpg_all/Moz" bmp
# Each lossless fragment is jpegtran's crop of its rectangle, byte for byte; the 600
# jpegtran runs go side by side on every processor.
same_as_jpegtran() {
  mkdir -p "$work/jpegtran"
  for ((n = 0; n < 600; n++)); do echo "$((n + 1)) $((n % 30 * 160)) $((n / 30 * 160))"; done |
    xargs -P "$(nproc)" -n 3 sh -c 'jpegtran -copy all -crop "160x160+$4+$5" -outfile "$1/$3.jpg" "$2"' \
      _ "$work/jpegtran" "$photo420"
  local n
  for ((n = 1; n <= 600; n++)); do
    cmp -s "$work/cut_lossless/Moz/$n.jpg" "$work/jpegtran/$n.jpg" || return 1
  done
}
check "mosaic-cut -f jpeg: its 600 fragments are byte-identical to jpegtran -copy all -crop 160x160+X+Y" same_as_jpegtran

# --- targets ------------------------------------------------------------------------
within() { le "$3" "$(ratio "$1" "$2")" && le "$(ratio "$1" "$2")" "$4"; }
x() { printf %.2f "$1"; }
for set in "${sets[@]}"; do
  floor=$(wall_of "floor_$set")
  floor_restarts=$(wall_of "floor_restarts_$set")
  for input in jpg restarts; do
    ours_wall=$(wall_of "ours_${input}_$set")
    input_floor=$floor
    [ "$input" = restarts ] && input_floor=$floor_restarts
    name="the JPEG"
    [ "$input" = restarts ] && name="the JPEG with restart markers"
    check "${set_label[$set]}: whole job from $name <= 2 x djpeg -ppm ($(x "$(ratio "$ours_wall" "$input_floor")") x: $ours_wall s, djpeg $input_floor s)" \
      le "$ours_wall" "$(calc "2 * $input_floor")"
    check "${set_label[$set]}: >= 2.5 x faster than GraphicsMagick from $name ($(x "$(ratio "$(wall_of "gm_jpg_$set")" "$ours_wall")") x: $ours_wall s, gm $(wall_of "gm_jpg_$set") s)" \
      le 2.5 "$(ratio "$(wall_of "gm_jpg_$set")" "$ours_wall")"
  done
  # Cold, right after GraphicsMagick and with no memory warmed, the windows' path takes
  # about the time it takes warm, every run.
  cold_wall=$(wall_of "ours_cold_$set")
  warm_wall=$(wall_of "ours_jpg_$set")
  slowest_cold=$(echo "${walls[ours_cold_$set]}" | tr ' ' '\n' | grep -v '^$' | sort -g | tail -1)
  check "${set_label[$set]}: whole job from the JPEG cold, alternating with GraphicsMagick, <= 1.2 x warm ($(x "$(ratio "$cold_wall" "$warm_wall")") x: $cold_wall s, warm $warm_wall s)" \
    le "$cold_wall" "$(calc "1.2 * $warm_wall")"
  check "${set_label[$set]}: every cold run <= 1.5 x the warm median (slowest $(x "$(ratio "$slowest_cold" "$warm_wall")") x: $slowest_cold s; runs ${walls[ours_cold_$set]% })" \
    le "$slowest_cold" "$(calc "1.5 * $warm_wall")"
  ours_bmp=$(wall_of "ours_bmp_$set")
  check "${set_label[$set]}: >= 4 x faster than GraphicsMagick from the BMP ($(x "$(ratio "$(wall_of "gm_bmp_$set")" "$ours_bmp")") x: $ours_bmp s, gm $(wall_of "gm_bmp_$set") s)" \
    le 4 "$(ratio "$(wall_of "gm_bmp_$set")" "$ours_bmp")"
  for input in jpg restarts bmp; do
    mb=$(mb_of "ours_${input}_$set")
    check "${set_label[$set]}: peak memory <= 3.3 x the decoded picture ($(x "$(ratio "$mb" 72)") x from the $input, $(printf %.1f "$mb") MB)" \
      le "$mb" 237.6
  done
done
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
# mosaic-cut's targets: the whole job against the decode floor, against GraphicsMagick
# from the BMP and in a batch, its memory against the decoded picture (72 MB).
for set in "${sets[@]}"; do
  floor=$(wall_of "floor_$set")
  floor_restarts=$(wall_of "floor_restarts_$set")
  cut_jpg=$(wall_of "cut_jpg_$set")
  cut_restarts=$(wall_of "cut_restarts_$set")
  cut_bmp=$(wall_of "cut_bmp_$set")
  check "mosaic-cut, ${set_label[$set]}: whole job from the JPEG <= 1.2 x djpeg -ppm ($(x "$(ratio "$cut_jpg" "$floor")") x: $cut_jpg s, djpeg $floor s)" \
    le "$cut_jpg" "$(calc "1.2 * $floor")"
  # Without restart markers the bands start where the entropy pre-scan found the rows of
  # MCUs: on every core at most half of djpeg's decode (0.35 x the goal beyond), on two
  # at most all of it.
  target=$([ "$set" = all ] && echo 0.5 || echo 1.0)
  check "mosaic-cut, ${set_label[$set]}: BMP fragments from the JPEG without restart markers <= $target x djpeg -ppm ($(x "$(ratio "$cut_jpg" "$floor")") x: $cut_jpg s, djpeg $floor s$([ "$set" = all ] && echo "; 0.35 x beyond: $(le "$cut_jpg" "$(calc "0.35 * $floor")" && echo met || echo not yet)"))" \
    le "$cut_jpg" "$(calc "$target * $floor")"
  check "mosaic-cut, ${set_label[$set]}: whole job from the JPEG with restart markers <= 0.5 x djpeg -ppm of it ($(x "$(ratio "$cut_restarts" "$floor_restarts")") x: $cut_restarts s, djpeg $floor_restarts s)" \
    le "$cut_restarts" "$(calc "0.5 * $floor_restarts")"
  check "mosaic-cut, ${set_label[$set]}: >= 6 x faster than GraphicsMagick from the BMP ($(x "$(ratio "$(wall_of "gm_bmp_$set")" "$cut_bmp")") x: $cut_bmp s, gm $(wall_of "gm_bmp_$set") s)" \
    le 6 "$(ratio "$(wall_of "gm_bmp_$set")" "$cut_bmp")"
  for input in jpg restarts bmp; do
    mb=$(mb_of "cut_${input}_$set")
    check "mosaic-cut, ${set_label[$set]}: peak memory <= 0.3 x the decoded picture ($(x "$(ratio "$mb" 72)") x from the $input, $(printf %.1f "$mb") MB)" \
      le "$mb" 21.6
  done
  for input in jpg bmp; do
    mb=$(mb_of "cut_${input}_2_$set")
    check "mosaic-cut, ${set_label[$set]}: peak memory cut 2 x 2 <= 0.3 x the decoded picture ($(x "$(ratio "$mb" 72)") x from the $input, $(printf %.1f "$mb") MB)" \
      le "$mb" 21.6
  done
  batch_ours=$(wall_of "batch_ours_$set")
  batch_gm=$(wall_of "batch_gm_$set")
  check "mosaic-cut, ${set_label[$set]}: batch of 100 pictures of 6 MP cut 10 x 10 >= 3 x faster than GraphicsMagick, both under xargs -P ${set_processes[$set]} ($(x "$(ratio "$batch_gm" "$batch_ours")") x: $batch_ours s, gm $batch_gm s)" \
    le 3 "$(ratio "$batch_gm" "$batch_ours")"
done
cut_low=$(calc "($(wall_of cut_scale_24) - $(wall_of cut_scale_6)) / 18")
cut_high=$(calc "($(wall_of cut_scale_96) - $(wall_of cut_scale_24)) / 72")
check "mosaic-cut, linear in pixels: $(printf %.1f "$(calc "1000 * $cut_low")") ms per further MP from 6 to 24 MP, $(printf %.1f "$(calc "1000 * $cut_high")") from 24 to 96 MP (within 25 %)" \
  within "$cut_high" "$cut_low" 0.75 1.33
# The fragments of other kinds: PNG against GraphicsMagick's PNG tiles, lossless JPEG
# against the decode floor of its picture; the files' total sizes beside the others'.
megabytes() { printf %.1f "$(calc "$(du -cb "$@" | tail -1 | cut -f1) / 1000000")"; }
cut_png=$(wall_of cut_png)
check "mosaic-cut -f png: >= 3 x faster than GraphicsMagick writing PNG tiles of the same grid ($(x "$(ratio "$(wall_of gm_png)" "$cut_png")") x: $cut_png s, gm $(wall_of gm_png) s; $(megabytes "$work/cut_png/Moz") MB of PNG files, GraphicsMagick's $(megabytes "$work/gm_png") MB)" \
  le 3 "$(ratio "$(wall_of gm_png)" "$cut_png")"
cut_lossless=$(wall_of cut_lossless)
check "mosaic-cut -f jpeg: whole job <= 0.5 x djpeg -ppm of the 4800 x 3200 4:2:0 photo ($(x "$(ratio "$cut_lossless" "$(wall_of floor_420)")") x: $cut_lossless s, djpeg $(wall_of floor_420) s; $(megabytes "$work/cut_lossless/Moz") MB of fragments, the picture $(megabytes "$photo420") MB)" \
  le "$cut_lossless" "$(calc "0.5 * $(wall_of floor_420)")"
echo "Targets"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
BENCH_BUILD=$build scripts/bench-grids.sh
BENCH_BUILD=$build scripts/bench-png.sh
BENCH_BUILD=$build scripts/bench-heif.sh
BENCH_BUILD=$build scripts/bench-tiff.sh
BENCH_BUILD=$build scripts/bench-large.sh
