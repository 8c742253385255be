# scripts/bench-setup.sh: what every measurement script of `make bench` starts from,
# sourced by each (bench-grids, bench-png, bench-tiff, bench-heif, bench-large): the
# project's root as the working folder, the number of runs (BENCH_RUNS, default 5), the
# Release build measured (BENCH_BUILD, default build-bench, its mosaic-cut built when
# missing), the fixtures' folder (scripts/make-bench-fixtures.sh), ImageMagick, and the
# arithmetic of the verdicts.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-bench}
data=$root/bench-data
cutter=$root/$build/cli/mosaic-cut
im=/usr/bin/convert
[ -x "$im" ] || im=/usr/bin/magick
# calc EXPRESSION: its value; le A B: true when A <= B (both as awk reads numbers).
calc() { awk "BEGIN { print $* }"; }
le() { awk "BEGIN { exit !($1 <= $2) }"; }

if [ ! -x "$cutter" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$build" --target mosaic-cut -j "$(nproc)" > /dev/null
fi
