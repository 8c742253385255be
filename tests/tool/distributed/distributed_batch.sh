#!/usr/bin/env bash
# distributed_batch.sh MOSAIC_CUT README MANUAL WORK
#
# The README's recipe for a batch over several hosts, run as written against two real
# hosts (hosts.sh: network namespaces with an sshd each, their own home and
# /usr/local/bin). The recipe is read from the README between its marker comments, and
# the manual must hold the same lines, so the text a user follows is the text tested.
# Each host gets mosaic-cut in its /usr/local/bin, as the README says; the client gets
# scripts/mosaic-cut-unpack in its own. The runs:
#   - both hosts up, pictures whose names hold spaces, Cyrillic letters, a quote and a
#     leading "-": exit 0, every folder byte for byte that of a local mosaic-cut run;
#   - the same with a picture the grid does not divide: its message as a local run
#     gives it, a non-zero exit, the others whole;
#   - one host off before the run (no sshd, its link down): all back from the other,
#     exit 0;
#   - one host killed mid-run (its sshd and every process of its namespace): every
#     folder that is there is whole and the same as the local run's, and any that is
#     missing is named, with a non-zero exit;
# and after every run the output folder holds the folders and nothing else, and the
# hosts that stayed up hold nothing of the batch (home and /tmp as empty as before,
# no process but their sshd); the killed one holds nothing once it is back and the
# README's clean-up has run. Skips (77), saying why, without root or namespaces.
set -euo pipefail
cut=$1
readme=$2
manual=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
unpack=$here/../../../scripts/mosaic-cut-unpack

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root, for network and mount namespaces"
for tool in ip unshare parallel rsync ssh ssh-keygen /usr/sbin/sshd cjpeg python3 tar sha256sum; do
  command -v "$tool" > /dev/null || skip "$tool is missing (scripts/packages.txt lists its package)"
done

source "$here/hosts.sh"
ip netns add "$hosts_tag-probe" 2> /dev/null || skip "network namespaces cannot be made here"
ip netns delete "$hosts_tag-probe"
unshare --mount true 2> /dev/null || skip "mount namespaces cannot be made here"

rm -rf "$work"
mkdir -p "$work"
trap hosts_remove EXIT
for signal in HUP INT TERM; do
  trap 'hosts_remove; trap - EXIT; exit 1' "$signal"
done

# A block of commands from the README (its indented lines between the marker comments
# "<!-- NAME: begin -->" and "<!-- NAME: end -->"), which the manual must hold the same
# between its own (roff comments, roff escapes undone).
readme_block() { # NAME
  local name=$1 text manual_text
  text=$(sed -n "/^<!-- $name: begin -->\$/,/^<!-- $name: end -->\$/p" "$readme" | sed '1d;$d;/^$/d;s/^    //')
  manual_text=$(sed -n "/^\\.\\\\\" $name: begin\$/,/^\\.\\\\\" $name: end\$/p" "$manual" |
                sed '/^\./d;s/\\-/-/g;s/\\(aq/'"'"'/g;s/\\e/\\/g')
  [ -n "$text" ] || fail "the README has no block between its markers \"$name\""
  [ "$text" = "$manual_text" ] ||
    fail "the manual's \"$name\" is not the README's:"$'\n'"$manual_text"$'\n'"---"$'\n'"$text"
  printf '%s\n' "$text"
}
recipe=$(readme_block "batch over hosts")
clean_up=$(readme_block "host clean-up")
printf '%s\n' "$clean_up" > "$work/clean-up.sh"
printf '%s\n' "$recipe" > "$work/recipe.sh"
# The options and the grid the recipe cuts with, for the local run to compare with.
grid=$(printf '%s\n' "$recipe" | sed -n 's/.*mosaic-cut -q \(.*\) -o "out\/\$n" \(.*\) {} .*/\1 \2/p')
[ -n "$grid" ] || fail "the recipe has no job of the form mosaic-cut -q ... -o \"out/\$n\" ... {}"

hosts_make "$work/scratch"
for host in "${hosts_names[@]}"; do
  install -m 755 "$cut" "$hosts_scratch/$host/bin/mosaic-cut"
done
install -m 755 "$unpack" "$hosts_scratch/client/bin/mosaic-cut-unpack"

# Pictures of 640 x 480 with pixels of their own (JPEG's 4:2:0, so fragments of whole
# blocks for a lossless cut of 10 x 10), and one of 648 x 480 that no grid of 10 divides.
picture() { # NUMBER WIDTH FILE
  python3 -c '
import sys
n, w, h = int(sys.argv[1]), int(sys.argv[2]), 480
rows = bytes((x * n + y) % 256 if c == 0 else (y * 3 + n * 40) % 256 if c == 1 else (x ^ (y + n)) % 256
             for y in range(h) for x in range(w) for c in range(3))
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + rows)' "$1" "$2" | cjpeg -quality 85 > "$3"
}
mkdir "$work/pictures"
names=("holiday photo" "отпуск на море" "-leading dash" "it's mine")
for n in $(seq 1 20); do names+=("p$n"); done
for i in "${!names[@]}"; do
  picture "$((i + 1))" 640 "$work/pictures/${names[$i]}.jpg"
done
picture 99 648 "$work/odd.jpg"
# The local run, one folder a picture as the recipe's out/NAME.
(cd "$work/pictures" && "$cut" -q $grid -o "$work/reference" ./*.jpg)
odd_message=$(cd "$work" && "$cut" -q $grid -o "$work/odd-out" ./odd.jpg 2>&1) && fail "odd.jpg was cut"
[ ! -e "$work/odd-out" ] || fail "a refused picture left $work/odd-out"

# Runs the recipe from the client in RUN, a copy of the pictures' folder, with its
# output in RUN.out and RUN.err; sets status.
run_recipe() {
  local name=$1
  rm -rf "$work/$name"
  cp -a "$work/pictures" "$work/$name"
  status=0
  (cd "$work/$name" && on_client bash "$work/recipe.sh" > "$work/$name.out" 2> "$work/$name.err") || status=$?
}

# The pictures' folder after a run: the pictures and out/, which holds whole folders
# the same as the local run's, and names every one it lacks, with a non-zero exit.
check_folder() { # RUN EXTRA-PICTURES...
  local run=$1 name missing=0
  shift
  local dir=$work/$run
  local expected
  expected=$( (cd "$work/pictures" && ls -A; echo out; for extra in "$@"; do echo "$extra"; done) | LC_ALL=C sort)
  [ "$( (cd "$dir" && ls -A) | LC_ALL=C sort)" = "$expected" ] ||
    fail "$run: the pictures' folder holds: $(ls -A "$dir")"
  for name in "${names[@]}"; do
    if [ -d "$dir/out/$name" ]; then
      diff -r "$work/reference/$name" "$dir/out/$name" > /dev/null ||
        fail "$run: out/$name is not the local run's"
    else
      missing=$((missing + 1))
      [ "$status" -ne 0 ] || fail "$run: out/$name is missing, with exit 0"
      grep -qF "mosaic-cut-unpack: ./$name.jpg: " "$dir.err" || fail "$run: out/$name is missing and not named"
    fi
  done
  # Nothing but the folders: no archive, no hidden folder, no temporary file of rsync's.
  local entries
  entries=$( (cd "$dir/out" && ls -A) | wc -l)
  [ "$entries" -eq $((${#names[@]} - missing)) ] || fail "$run: out holds: $(ls -A "$dir/out")"
  echo "$run: exit $status, $((${#names[@]} - missing)) of ${#names[@]} folders whole, $missing named as missing"
}

# A host that stayed up holds nothing of the batch, and runs nothing but its sshd.
check_host_clean() { # RUN HOST
  local run=$1 host=$2 tries=0
  local left
  left=$(find "$hosts_scratch/$host/home" "$hosts_scratch/$host/tmp" -mindepth 1)
  [ -z "$left" ] || fail "$run: $host keeps: $left"
  until [ "$(host_processes "$host")" = "$(cat "$hosts_scratch/$host/sshd.pid")" ]; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "$run: $host still runs: $(host_processes "$host" | xargs -r ps -o args= -p)"
    sleep 0.1
  done
}

for host in "${hosts_names[@]}"; do host_start "$host"; done

# Both hosts up: everything back, exit 0.
run_recipe complete
cat "$work/complete.err" >&2
check_folder complete
[ "$status" -eq 0 ] || fail "complete: exit $status"
diff -r "$work/reference" "$work/complete/out" || fail "complete: out is not the local run's"
for host in "${hosts_names[@]}"; do check_host_clean complete "$host"; done

# A picture the grid does not divide: its own message, a non-zero exit, the others whole.
cp "$work/odd.jpg" "$work/pictures/odd.jpg"
run_recipe refused
rm "$work/pictures/odd.jpg"
[ "$status" -ne 0 ] || fail "refused: exit 0 with a picture that was not cut"
grep -qxF "$odd_message" "$work/refused.err" ||
  fail "refused: no line \"$odd_message\" in: $(cat "$work/refused.err")"
grep -qF "mosaic-cut-unpack: ./odd.jpg: " "$work/refused.err" || fail "refused: odd.jpg not named as missing"
[ ! -e "$work/refused/out/odd" ] || fail "refused: out/odd exists"
check_folder refused odd.jpg
[ "$(ls "$work/refused/out" | wc -l)" -eq "${#names[@]}" ] || fail "refused: a good picture is missing"
for host in "${hosts_names[@]}"; do check_host_clean refused "$host"; done

# One host off before the run (no sshd, no link): every job it fails goes to the other,
# so nothing is short.
host_kill beta
host_link beta down
run_recipe down
host_link beta up
check_folder down
[ "$status" -eq 0 ] || fail "down: exit $status"
check_host_clean down alpha
[ -z "$(find "$hosts_scratch/beta/home" "$hosts_scratch/beta/tmp" -mindepth 1)" ] || fail "down: beta was written"

# One host killed mid-run: once it is running a job of the batch and a first folder has
# come back, its sshd and every process of its namespace are killed.
host_start beta
rm -rf "$work/killed"
cp -a "$work/pictures" "$work/killed"
(cd "$work/killed" && on_client bash "$work/recipe.sh" > "$work/killed.out" 2> "$work/killed.err") &
recipe_pid=$!
tries=0
until [ -n "$(find "$hosts_scratch/beta/home/.parallel/tmp" -mindepth 1 -maxdepth 1 2> /dev/null)" ] &&
      [ -n "$(find "$work/killed/out" -name '*.tar' 2> /dev/null)" ]; do
  tries=$((tries + 1))
  kill -0 "$recipe_pid" 2> /dev/null || fail "killed: the batch ended before beta ran a job"
  [ $tries -lt 3000 ] || fail "killed: beta never ran a job"
  sleep 0.01
done
host_kill beta
kill -0 "$recipe_pid" 2> /dev/null || fail "killed: the batch had ended before beta was killed"
status=0
wait "$recipe_pid" || status=$?
check_folder killed
check_host_clean killed alpha
# What the killed host kept goes once it is back, by the README's clean-up.
left=$(find "$hosts_scratch/beta/home/.parallel/tmp" -mindepth 1 -maxdepth 1 2> /dev/null | wc -l)
host_start beta
(cd "$work/killed" && on_client bash "$work/clean-up.sh") || fail "killed: the clean-up failed"
check_host_clean killed beta
echo "killed: beta kept the folders of $left interrupted jobs until the clean-up"
grep -v '^mosaic-cut-unpack: ' "$work/killed.err" | sort | uniq -c | sort -rn | head -5 || true
echo "The recipe of the README over two hosts: whole, named when short, hosts left clean"
