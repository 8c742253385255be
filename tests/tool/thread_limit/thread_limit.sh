#!/bin/sh
# thread_limit.sh MOSAIC_BENCH WORKDIR
#
# The whole job of the tool (mosaic-bench: open, cut, composite, export) under a limit on
# processes that lets no thread start (prlimit --nproc=1) writes the same files, byte for
# byte, as without the limit: every thread that cannot start leaves its work to the
# calling thread. Two pictures: a BMP, and a JPEG with restart markers, which is decoded
# in bands. Root ignores the limit, so as root the runs are made by the user nobody.
# Exits 77 (skipped) when setpriv, prlimit or that user are missing.
set -eu
bench=$1
work=$2

for tool in prlimit convert cjpeg diff; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
if [ "$(id -u)" = 0 ]; then
  command -v setpriv > /dev/null || { echo "SKIP: setpriv is missing"; exit 77; }
  id nobody > /dev/null 2>&1 || { echo "SKIP: no user nobody"; exit 77; }
  as_user() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
else
  as_user() { "$@"; }
fi

rm -rf "$work"
mkdir -p "$work"
# The runs' user reads and writes only here (a build folder may lie in a home that user
# cannot enter), so the executable and the pictures are copied in.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
cp "$bench" "$scratch/mosaic-bench"
convert -size 640x480 gradient:red-blue -type TrueColor "BMP3:$scratch/picture.bmp"
convert "$scratch/picture.bmp" ppm:- | cjpeg -restart 1 -quality 90 > "$scratch/restart.jpg"
chmod a+rx "$scratch/mosaic-bench"
chmod a+r "$scratch/picture.bmp" "$scratch/restart.jpg"

# The limit holds: no process can start under it.
if as_user prlimit --nproc=1 sh -c '(:)' 2> /dev/null; then
  echo "FAILED: a process started under prlimit --nproc=1"
  exit 1
fi

status=0
for picture in picture.bmp restart.jpg; do
  for grid in "20 20" "80 60"; do
    for run in normal limited; do
      out="$scratch/$run"
      rm -rf "$out"
      mkdir "$out"
      chmod 777 "$out"
      if [ "$run" = normal ]; then
        as_user "$scratch/mosaic-bench" "$scratch/$picture" $grid "$out" > "$work/$run.txt" 2>&1 || true
      else
        as_user prlimit --nproc=1 "$scratch/mosaic-bench" "$scratch/$picture" $grid "$out" > "$work/$run.txt" 2>&1 ||
          true
      fi
    done
    files=$(ls "$scratch/normal/Moz" 2> /dev/null | wc -l)
    limited=$(ls "$scratch/limited/Moz" 2> /dev/null | wc -l)
    differing=$(diff -rq "$scratch/normal/Moz" "$scratch/limited/Moz" 2>&1 | wc -l)
    echo "$picture, grid $grid: $files files without the limit, $limited under it, $differing differences"
    if [ "$files" -eq 0 ] || [ "$files" -ne "$limited" ] || [ "$differing" -ne 0 ]; then
      echo "FAILED: without the limit:"; cat "$work/normal.txt"
      echo "under the limit:"; cat "$work/limited.txt"
      status=1
    fi
  done
done
[ "$status" = 0 ] && echo "PASSED"
exit "$status"
