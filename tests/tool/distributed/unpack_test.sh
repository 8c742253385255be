#!/usr/bin/env bash
# unpack_test.sh MOSAIC_CUT WORK
#
# scripts/mosaic-cut-unpack over archives as the hosts recipe's jobs write them, whole
# and damaged in each way a return can be short: a whole one becomes OUT/NAME, byte for
# byte the folder it was made of; a missing, cut-off, short, altered or padded one is
# named with a non-zero exit, and OUT is left with the whole folders only (no archive,
# no hidden folder); a folder already in OUT is never replaced, nor its archive removed.
set -euo pipefail
cut=$1
work=$2
unpack=$(cd "$(dirname "$0")/../../../scripts" && pwd)/mosaic-cut-unpack
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/pictures"
cd "$work"
python3 -c '
import sys
w, h = 96, 64
rows = bytes((x * 5 + y) % 256 if c == 0 else (y * 3) % 256 if c == 1 else (x ^ y) % 256
             for y in range(h) for x in range(w) for c in range(3))
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + rows)' | cjpeg -quality 90 > pictures/source.jpg

# One job's archive, made as the recipe's job makes it: NAME/, NAME.sha256, NAME.tar.
job_archive() { # NAME
  local n=$1
  mkdir -p "jobs/$n/out"
  "$cut" -q -f jpeg -o "jobs/$n/out/$n" 2 2 pictures/source.jpg
  (cd "jobs/$n/out" && (cd "./$n" && sha256sum -- *) > "./$n.sha256" &&
   tar -cf "./$n.tar" "./$n.sha256" "./$n")
}

# Each case: a picture's name, how its archive is damaged (a command run in a folder
# holding the job's NAME/ and NAME.sha256, which then rebuilds the archive), and the
# message expected, or "" for a whole one.
cases=(
  "whole picture|:|"
  "отпуск|:|"
  "-dash|:|"
  "missing|rm -f ./missing.tar|its fragments did not come back"
  "cut off|head -c 3000 './cut off.tar' > x && mv x './cut off.tar'|is not a whole archive"
  "short|rm './short/4.jpg' && tar -cf ./short.tar ./short.sha256 ./short|holds 3 fragments, not the 4 its job listed"
  "altered|printf x >> ./altered/2.jpg && tar -cf ./altered.tar ./altered.sha256 ./altered|holds fragments that differ"
  "padded|cp ./padded/1.jpg ./padded/5.jpg && tar -cf ./padded.tar ./padded.sha256 ./padded|holds 5 fragments, not the 4 its job listed"
  "unlisted|rm ./unlisted.sha256 && tar -cf ./unlisted.tar ./unlisted|is not a whole archive"
  "present|:|already exists"
)
mkdir out
pictures=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name damage expected <<< "$entry"
  job_archive "$name"
  (cd "jobs/$name/out" && eval "$damage")
  [ ! -e "jobs/$name/out/$name.tar" ] || cp "jobs/$name/out/$name.tar" out/
  pictures+=("./$name.jpg")
done
mkdir out/present
echo mine > out/present/keep

status=0
mosaic-cut-unpack() { "$unpack" "$@"; }
mosaic-cut-unpack out "${pictures[@]}" 2> errors.txt || status=$?
[ "$status" -eq 1 ] || fail "exit $status, not 1"

for entry in "${cases[@]}"; do
  IFS='|' read -r name damage expected <<< "$entry"
  if [ -z "$expected" ]; then
    [ -d "out/$name" ] || fail "$name: not unpacked: $(cat errors.txt)"
    diff -r "jobs/$name/out/$name" "out/$name" || fail "$name: not the folder the job cut"
    ! grep -qF -- "./$name.jpg" errors.txt || fail "$name: named although whole"
  else
    grep -qF -- "mosaic-cut-unpack: ./$name.jpg: " errors.txt || fail "$name: not named"
    grep -F -- "./$name.jpg: " errors.txt | grep -qF -- "$expected" ||
      fail "$name: \"$(grep -F -- "./$name.jpg" errors.txt)\" does not say \"$expected\""
    [ "$name" = present ] || [ ! -e "out/$name" ] || fail "$name: unpacked although short"
  fi
done
[ "$(cat out/present/keep)" = mine ] && [ "$(ls -A out/present)" = keep ] || fail "out/present was changed"
cmp out/present.tar jobs/present/out/present.tar || fail "the archive of out/present was not kept"
[ "$(wc -l < errors.txt)" -eq 7 ] || fail "not one line each: $(cat errors.txt)"
# Only whole folders are left: no archive, no hidden folder.
[ "$( (cd out && ls -A) | LC_ALL=C sort)" = "$(printf '%s\n' -dash present present.tar 'whole picture' отпуск | LC_ALL=C sort)" ] ||
  fail "out holds: $(ls -A out)"

# Usage errors: exit 2, one line.
status=0
"$unpack" out 2> usage.txt || status=$?
[ "$status" -eq 2 ] && [ "$(wc -l < usage.txt)" -eq 1 ] || fail "no usage error without pictures"
echo "mosaic-cut-unpack: whole archives unpacked, every short one named"
