#!/bin/sh
# Smoke test of the real executable on a virtual X display, driven as a user drives
# it: "принять" with no picture opened shows the message window; "Открыть", typing the
# path of a 500 x 400 JPEG file into the open dialog and "принять" turn it into the
# 640 x 480 mosaic window; "Разделить" writes 25 fragment files beside the executable;
# "Выход" closes the result window; the main window's "Выход" ends the tool. Every
# screenshot must show more than a few colours. The executable runs from a copy in
# the output folder, so its "Moz" folder is made there; the screenshots stay there.
#
# usage: smoke.sh MOSAIC_EXECUTABLE OUTPUT_FOLDER
# Exits 77 (skipped) when xvfb-run is missing.
set -eu

exe=$1
out=$2

if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is missing (Debian package xvfb); the smoke test needs a virtual X display"
  exit 77
fi
for tool in xauth xdotool import identify convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAILED: $tool is missing (see scripts/packages.txt)"
    exit 1
  fi
done

# A sanitized build checks for leaks at exit; the system libraries' own are not ours.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

case $out in
  "" | /) echo "FAILED: unusable output folder '$out'"; exit 1 ;;
esac
rm -rf "$out"
mkdir -p "$out/bin"
cp "$exe" "$out/bin/mosaic"
convert -size 500x400 gradient:yellow-navy -fill red -draw 'circle 250,200 250,60' "$out/picture.jpg"

# The steps, inside the virtual display.
steps=$(cat <<'STEPS'
set -eu
out=$1
export QT_QPA_PLATFORM=xcb

# To standard error: a failure inside $(...) must still be seen.
fail() { echo "FAILED: $*" >&2; exit 1; }
# A screenshot of a window (or of the whole screen) that must not be blank.
shot() {
  import -window "$1" "$out/$2.png"
  n=$(identify -format '%k' "$out/$2.png")
  echo "$2.png: $n colours"
  [ "$n" -gt 8 ] || fail "$2.png is blank"
}
# Waits until the visible window named $1 has the client size $2 (no window manager:
# the client area is the whole window); prints its id.
await() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      if xdotool getwindowgeometry "$id" | grep -q "Geometry: $2\$"; then echo "$id"; return; fi
    done
    sleep 0.2
  done
  fail "no window '$1' of $2"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }

"$out/bin/mosaic" >"$out/mosaic.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The main window, 607 x 341; its right panel is 137 wide. Centres of the buttons:
# "Открыть" (group "Рисунок" at 8, 8; button at 16, 72; 89 x 25) and
# "принять" (group "Сетка" at 8, 128; button at 16, 48; 89 x 25).
main=$(await 'Изготовление мозаики' 607x341)
sleep 1
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 222x176)
echo "message window: $(xdotool getwindowgeometry "$result" | tr '\n' ' ')"
shot root message-screen
shot "$result" message-window
shot "$main" main-window

click "$main" $((470 + 8 + 16 + 44)) $((8 + 72 + 12))
sleep 1
xdotool type --delay 10 "$out/picture.jpg"
xdotool key Return
sleep 1
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 632x446)
echo "mosaic window: $(xdotool getwindowgeometry "$result" | tr '\n' ' ')"
shot root mosaic-screen
shot "$result" mosaic-window

# The result window's panel starts at 632 - 135; group "Мозаика" at 8, 8 holds
# "Разделить" at 24, 24 (75 x 25).
click "$result" $((497 + 8 + 24 + 37)) $((8 + 24 + 12))
for _ in $(seq 50); do [ -f "$out/bin/Moz/25.bmp" ] && break; sleep 0.2; done
count=$(ls "$out/bin/Moz" | grep -c '^[0-9]*\.bmp$' || true)
echo "fragment files: $count"
[ "$count" -eq 25 ] || fail "$count fragment files instead of 25"
identify -format '%f %wx%h %[bit-depth]\n' "$out/bin/Moz/1.bmp" "$out/bin/Moz/25.bmp"

# "Выход" (32 across, 75 x 25) stays 35 pixels above the bottom of the 427 high panel.
click "$result" $((497 + 32 + 37)) $((427 - 35 + 12))
sleep 1
! xdotool search --onlyvisible --name 'Внимание!!!' >/dev/null 2>&1 || fail "the result window is still there"
kill -0 "$pid" 2>/dev/null || fail "the tool is no longer running"
shot root after-exit-screen

# With the mosaic window up again (moved off the main window's buttons: it stays on
# top), the main window's "Выход" (24, 288 in its panel, 89 x 25) ends the tool, and
# the result window goes with it.
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 632x446)
xdotool windowmove "$result" 0 0
sleep 0.5
click "$main" $((470 + 24 + 44)) $((288 + 12))
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
! kill -0 "$pid" 2>/dev/null || fail "the tool is still running after the main window's Выход"
wait "$pid" || fail "the tool ended with status $?"
echo "the tool ended"
STEPS
)

if xvfb-run -a -s "-screen 0 1024x768x24" sh -c "$steps" smoke "$out"; then
  echo "PASSED"
else
  echo "FAILED (log: $out/mosaic.log)"
  cat "$out/mosaic.log" 2>/dev/null || true
  exit 1
fi
