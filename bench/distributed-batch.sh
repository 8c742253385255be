#!/usr/bin/env bash
# bench/distributed-batch.sh MOSAIC_CUT [PICTURES [RUNS]]
#
# Times the README's recipe for a batch over several hosts on two hosts made on this
# machine (tests/tool/distributed/hosts.sh: network namespaces with an sshd each),
# once for each kind of fragment: the recipe as written (-f jpeg) and with -f png and
# -f bmp in its place. PICTURES (default 40) photo-like JPEG pictures of 1920 x 1280,
# cut 10 x 10; each figure is the median of RUNS (default 3) runs, with the bytes the
# returned archives carried and the same cut on this machine alone beside it
# (mosaic-cut -o out 10 10, one process for all). As root.
set -euo pipefail
cut=$(realpath "$1")
count=${2:-40}
runs=${3:-3}
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "needs root, for network and mount namespaces" >&2; exit 1; }

source "$root/tests/tool/distributed/hosts.sh"
work=$(mktemp -d)
trap 'hosts_remove; rm -rf "$work"' EXIT
recipe=$(sed -n '/^<!-- batch over hosts: begin -->$/,/^<!-- batch over hosts: end -->$/p' "$root/README.md" |
         sed '1d;$d;/^$/d;s/^    //')

hosts_make "$work/scratch"
for host in "${hosts_names[@]}"; do install -m 755 "$cut" "$hosts_scratch/$host/bin/mosaic-cut"; done
install -m 755 "$root/scripts/mosaic-cut-unpack" "$hosts_scratch/client/bin/mosaic-cut-unpack"
for host in "${hosts_names[@]}"; do host_start "$host"; done

mkdir "$work/pictures"
for n in $(seq 1 "$count"); do
  convert -size 1920x1280 -seed "$n" plasma:fractal -blur 0x2 ppm:- |
    cjpeg -quality 90 > "$work/pictures/photo $n.jpg"
done
echo "$count pictures of 1920 x 1280, $(du -sh "$work/pictures" | cut -f1) of JPEG, cut 10 x 10; medians of $runs runs"

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
now() { date +%s.%N; }

for kind in jpeg png bmp; do
  printf '%s\n' "$recipe" | sed "s/mosaic-cut -q -f jpeg /mosaic-cut -q -f $kind /" > "$work/recipe-$kind.sh"
  grep -q -- "-f $kind " "$work/recipe-$kind.sh" || { echo "the recipe has no -f jpeg" >&2; exit 1; }
  hosts_times=() local_times=()
  for run in $(seq 1 "$runs"); do
    rm -rf "$work/batch"
    cp -a "$work/pictures" "$work/batch"
    start=$(now)
    (cd "$work/batch" && on_client bash "$work/recipe-$kind.sh" > /dev/null)
    hosts_times+=("$(echo "$(now) - $start" | bc)")
    bytes=$(du -sb "$work/batch/out" | cut -f1)
    [ "$(find "$work/batch/out" -mindepth 1 -maxdepth 1 | wc -l)" -eq "$count" ] ||
      { echo "a picture did not come back" >&2; exit 1; }
    rm -rf "$work/local"
    start=$(now)
    (cd "$work/pictures" && "$cut" -q -f "$kind" -o "$work/local" 10 10 ./*.jpg)
    local_times+=("$(echo "$(now) - $start" | bc)")
  done
  printf '%-5s over two hosts %6.2f s, on this machine alone %6.2f s, fragments %6.1f MB\n' "$kind" \
    "$(printf '%s\n' "${hosts_times[@]}" | median)" "$(printf '%s\n' "${local_times[@]}" | median)" \
    "$(echo "$bytes / 1000000" | bc -l)"
done
