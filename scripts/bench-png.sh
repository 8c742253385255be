#!/usr/bin/env bash
# scripts/bench-png.sh: the measurements of mosaic-cut on a PNG sprite sheet, run at the
# end of `make bench` or alone (after scripts/make-bench-fixtures.sh has made
# bench-data/). A 4096 x 4096 RGBA sheet (the 6000 x 4000 photo resized, a radial
# gradient as its alpha) is cut into 4096 frames of 64 x 64 PNG files by mosaic-cut,
# by GraphicsMagick (gm convert -crop 64x64) and by libvips (vips dzsave of one level
# of 64 x 64 PNG tiles), on every core and on two (taskset -c 0,1), as the median of
# BENCH_RUNS runs (default 5) alternating between the tools. Then checks that
# mosaic-cut's frames are RGBA PNG files of the sheet's depth whose pixels, alpha
# included, put back together are the sheet's as ImageMagick decodes it, and prints
# each target as met or MISSED with its figures: >= 5 x faster than each other tool,
# and a peak memory (GNU time's %M) <= 0.3 x the decoded sheet (64 MB).
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
work=$data/png
gm=$(command -v gm)
vips=$(command -v vips)

sheet=$data/sheet-4096-rgba.png
if [ ! -f "$sheet" ]; then
  "$im" "$data/big.jpg" -resize '4096x4096!' \( -size 4096x4096 radial-gradient:white-black \) -alpha off \
    -compose CopyOpacity -composite "PNG32:$sheet"
fi
decoded_mb=$(calc "4096 * 4096 * 4 / 1000000")
rm -rf "$work"
mkdir -p "$work"

declare -A walls mems
# measure KEY COMMAND...: one run into an emptied $work/KEY, its wall time and peak
# memory kept.
measure() {
  local key=$1 start end kib
  shift
  rm -rf "${work:?}/$key"
  mkdir -p "$work/$key"
  sync
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt"; then
    echo "FAILED: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  read -r kib < "$work/time.txt"
  walls[$key]+="$(calc "($end - $start) / 1e9") "
  mems[$key]+="$kib "
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall_of() { echo "${walls[$1]}" | median; }
mb_of() { calc "$(echo "${mems[$1]}" | median) * 1024 / 1000000"; }

cores=$(nproc)
sets=(all two)
declare -A set_command=([all]="" [two]="taskset -c 0,1")
declare -A set_label=([all]="all $cores cores" [two]="two cores (taskset -c 0,1)")
for set in "${sets[@]}"; do
  read -r -a on <<< "${set_command[$set]}"
  echo "Timing the PNG sprite sheet on ${set_label[$set]}, $runs runs each, alternating ..."
  for ((run = 1; run <= runs; run++)); do
    measure "ours_$set" "${on[@]}" "$cutter" -q --tile 64x64 -o "$work/ours_$set/Moz" "$sheet"
    measure "gm_$set" "${on[@]}" "$gm" convert "$sheet" -crop 64x64 +adjoin "PNG32:$work/gm_$set/%d.png"
    measure "vips_$set" "${on[@]}" "$vips" dzsave "$sheet" "$work/vips_$set/sheet" --tile-size 64 --overlap 0 \
      --suffix .png --depth one
  done
done

# mosaic-cut's frames, row by row, put back together by ImageMagick: the sheet's
# pixels, alpha included, exactly; each frame a PNG file of the sheet's channels and
# depth.
frames_arguments() {
  local row column
  for ((row = 0; row < 64; row++)); do
    printf '( '
    for ((column = 1; column <= 64; column++)); do printf '%s/%d.png ' "$1" $((row * 64 + column)); done
    printf '+append )\n'
  done
}
same_as_sheet() {
  local frames=$work/ours_all/Moz
  [ "$(find "$frames" -name '*.png' | wc -l)" -eq 4096 ] || return 1
  # shellcheck disable=SC2046
  "$im" $(frames_arguments "$frames") -append -depth 8 "rgba:$work/assembled.rgba" || return 1
  "$im" "$sheet" -depth 8 "rgba:$work/sheet.rgba" || return 1
  cmp -s "$work/assembled.rgba" "$work/sheet.rgba" || return 1
  [ "$(identify -format '%[channels] %z' "$frames/1.png")" = "$(identify -format '%[channels] %z' "$sheet")" ]
}

verdicts=()
check() {  # check TEXT COMMAND...
  if "${@:2}"; then verdicts+=("met:    $1"); else verdicts+=("MISSED: $1"); fi
}
x() { printf %.2f "$1"; }
ratio() { calc "$1 / $2"; }
echo
echo "4096 x 4096 RGBA PNG sprite sheet ($decoded_mb MB decoded) cut into 4096 PNG frames of 64 x 64; medians of $runs runs"
for set in "${sets[@]}"; do
  echo
  echo "On ${set_label[$set]}"
  echo
  echo "| tool                                         | wall      | peak memory |"
  echo "|----------------------------------------------|-----------|-------------|"
  for tool in ours gm vips; do
    case $tool in
      ours) label="mosaic-cut --tile 64x64" ;;
      gm) label="gm convert -crop 64x64 PNG32:" ;;
      vips) label="vips dzsave --tile-size 64 --depth one" ;;
    esac
    printf '| %-44s | %7.3f s | %8.1f MB |\n' "$label" "$(wall_of "${tool}_$set")" "$(mb_of "${tool}_$set")"
  done
  ours=$(wall_of "ours_$set")
  for tool in gm vips; do
    other=$(wall_of "${tool}_$set")
    check "mosaic-cut, PNG sheet 4096 x 4096 into 64 x 64 frames, ${set_label[$set]}: >= 5 x faster than $tool ($(x "$(ratio "$other" "$ours")") x: $ours s, $tool $other s)" \
      le 5 "$(ratio "$other" "$ours")"
  done
  mb=$(mb_of "ours_$set")
  check "mosaic-cut, PNG sheet, ${set_label[$set]}: peak memory <= 0.3 x the decoded picture ($(x "$(ratio "$mb" "$decoded_mb")") x, $(printf %.1f "$mb") MB)" \
    le "$mb" "$(calc "0.3 * $decoded_mb")"
done
check "mosaic-cut, PNG sheet: its 4096 frames are RGBA PNG files whose pixels, alpha included, are the sheet's as ImageMagick decodes it" \
  same_as_sheet
echo
echo "Targets (PNG)"
printf '  %s\n' "${verdicts[@]}"
rm -rf "$work"
