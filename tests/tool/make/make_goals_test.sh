#!/bin/sh
# tests/tool/make/make_goals_test.sh SOURCE WORK
# The Makefile's goals that start or build one program build that program alone: the
# build command each prints under `make -n` (which runs none of them) names its
# target, and no other build command comes with it.
set -u
source=$1
work=$2
status=0
# GOAL TARGET, one pair a line.
while read -r goal target; do
  # The outer make's settings (jobs, SANITIZE=1 and the like) stay out of this one.
  printed=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -n -C "$source" "$goal" \
    BUILD="$work/build" SANITIZE=0 TSAN=0) || { echo "make -n $goal failed"; status=1; continue; }
  builds=$(printf '%s\n' "$printed" | grep -- 'cmake --build')
  expected="cmake --build $work/build -j [0-9]* --target $target"
  if [ "$(printf '%s\n' "$builds" | wc -l)" -ne 1 ] || ! printf '%s\n' "$builds" | grep -qx -- "$expected"; then
    echo "make $goal builds other than $target alone:"
    printf '%s\n' "$builds"
    status=1
  fi
done <<'GOALS'
run mosaic
cut mosaic-cut
GOALS
exit $status
