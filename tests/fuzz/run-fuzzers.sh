#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds, all at once,
# each from its seed corpus (scripts/make-seed-corpus.py) and the corpus that earlier
# runs grew in the build folder. Fails when a target found a fault; the input that
# caused it is left in <build>/fuzz-artifacts/ and its report in <build>/fuzz-logs/.
#
# Usage: tests/fuzz/run-fuzzers.sh BUILD SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
targets=(fuzz_bmp fuzz_jpg fuzz_ico fuzz_emf fuzz_wmf fuzz_png_reader fuzz_strtoint fuzz_canvas fuzz_mosaic)
# The decodes in bands, the streamed cutting and the lossless cutting start from files
# they make themselves; they have no seeds of their own.
targets+=(fuzz_jpeg_bands fuzz_streamed_cutting fuzz_jpeg_crop fuzz_grid_layout)
# Name patterns and file names are short texts, found from nothing.
targets+=(fuzz_fragment_names)
# EXIF blocks start from the seeds of a few orientations in both byte orders.
targets+=(fuzz_exif_orientation)
# The kinds decoded whole start from small files of each made by the distribution's tools.
targets+=(fuzz_webp_reader fuzz_gif_reader fuzz_heif_reader)
# TIFF files start from the hostile TIFF files, good and damaged.
targets+=(fuzz_tiff_reader)

python3 "$root/scripts/make-seed-corpus.py" "$build/fuzz-seeds" >/dev/null
mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$build/fuzz-corpus/$target"
  mkdir -p "$build/fuzz-seeds/$target"
  # The limits of libjpeg-turbo's own fuzzers: 1 MB inputs, 25 s per input, 2 GB.
  "$build/tests/fuzz/$target" -max_len=1048576 -timeout=25 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/$target-" \
    "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target" \
    >"$build/fuzz-logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then status=ok; else status=FAULT; failed+=("$target"); fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$target.log" | grep -o '[0-9]*$' || true)
  coverage=$(grep -o 'cov: [0-9]*' "$build/fuzz-logs/$target.log" | tail -1 || true)
  printf '%-14s %-5s %ss, %s runs, %s, corpus %s files\n' "$target" "$status" "$seconds" "${runs:-?}" \
    "${coverage:-cov: ?}" "$(ls "$build/fuzz-corpus/$target" | wc -l)"
done
if [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "=== $target: $build/fuzz-logs/$target.log"
    grep -m1 -B2 -A40 -E 'ERROR|runtime error|deadly signal|fuzzer:|StrToInt\(' "$build/fuzz-logs/$target.log" || \
      tail -40 "$build/fuzz-logs/$target.log"
  done
  exit 1
fi
