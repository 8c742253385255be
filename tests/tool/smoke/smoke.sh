#!/bin/sh
# Smoke test of the real executable on a virtual X display, driven as a user drives
# it: "принять" with no picture opened shows the message window; "Открыть", typing the
# path of a 500 x 400 JPEG file into the open dialog and "принять" turn it into the
# 640 x 480 mosaic window; "Разделить" writes 25 fragment files beside the executable;
# "Выход" closes the result window; the main window's "Выход" ends the tool. Every
# screenshot must show more than a few colours. A second run opens the dialog and
# cancels it. The tool runs in a fresh home folder, which both runs leave empty: no
# settings, data or state are kept. Every step waits for the window, file or pixels
# it needs, never for a fixed time. The executable runs from a copy in the output
# folder, so its "Moz" folder is made there; the screenshots stay there.
#
# usage: smoke.sh MOSAIC_EXECUTABLE OUTPUT_FOLDER
# Exits 77 (skipped) when Xvfb is missing.
set -eu

exe=$1
out=$2

for tool in xdotool import identify convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAILED: $tool is missing (see scripts/packages.txt)"
    exit 1
  fi
done

here=$(cd "$(dirname "$0")" && pwd)

case $out in
  "" | /) echo "FAILED: unusable output folder '$out'"; exit 1 ;;
esac
rm -rf "$out"
mkdir -p "$out/bin" "$out/home"
cp "$exe" "$out/bin/mosaic"
convert -size 500x400 gradient:yellow-navy -fill red -draw 'circle 250,200 250,60' "$out/picture.jpg"

# The steps, inside the virtual display.
steps=$(cat <<'STEPS'
set -eu
out=$1

# To standard error: a failure inside $(...) must still be seen.
fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs "$@" until it succeeds, at most about 20 seconds.
until_true() {
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}
# A screenshot of a window (or of the whole screen), taken again until it shows more
# than a few colours: the window has been drawn.
colourful() {
  import -window "$1" "$out/$2.png" 2>/dev/null || return 1
  [ "$(identify -format '%k' "$out/$2.png")" -gt 8 ]
}
shot() {
  until_true colourful "$1" "$2" || fail "$2.png is blank"
  echo "$2.png: $(identify -format '%k' "$out/$2.png") colours"
}
# The visible window named $1 with the client size $2 (no window manager: the client
# area is the whole window).
sized() {
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q "Geometry: $2\$"; then echo "$id"; return 0; fi
  done
  return 1
}
await() { until_true sized "$1" "$2" || fail "no window '$1' of $2"; }
gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
at() { xdotool getwindowgeometry "$1" | grep -q "Position: $2 "; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# The colour of a pixel of a window, as "r g b".
pixel() {
  import -window "$1" -crop "1x1+$2+$3" +repage "$out/pixel.png" 2>/dev/null &&
    convert "$out/pixel.png" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}
reddish() { pixel "$1" "$2" "$3" | { read -r r g b && [ "$r" -gt 200 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }; }
size_is() { [ -f "$1" ] && [ "$(stat -c %s "$1")" -eq "$2" ]; }
# Opens the open dialog from the main window $1, waits for it and gives it the keyboard.
open_dialog() {
  click "$1" $((470 + 8 + 16 + 44)) $((8 + 72 + 12))
  dialog=$(xdotool search --sync --onlyvisible --name '^Open$' | head -n 1)
  xdotool windowfocus --sync "$dialog"
}
# Starts the tool in the fresh home folder.
start() {
  HOME="$out/home" "$out/bin/mosaic" >>"$out/mosaic.log" 2>&1 &
  pid=$!
}
# Waits for the tool to end by itself.
ended() { ! kill -0 "$pid" 2>/dev/null; }

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME
start
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The main window, 607 x 341; its right panel is 137 wide. Centres of the buttons:
# "Открыть" (group "Рисунок" at 8, 8; button at 16, 72; 89 x 25) and
# "принять" (group "Сетка" at 8, 128; button at 16, 48; 89 x 25).
main=$(await 'Изготовление мозаики' 607x341)
shot "$main" main-window-at-start
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 222x176)
echo "message window: $(xdotool getwindowgeometry "$result" | tr '\n' ' ')"
shot root message-screen
shot "$result" message-window
shot "$main" main-window

# The path typed into the open dialog; the picture is opened once the red circle (at
# 250, 200, radius 140) shows at 122, 200 of the picture, which sits at the origin of
# the scroll box (border 2), left of the message window.
open_dialog "$main"
xdotool type --delay 10 "$out/picture.jpg"
xdotool key Return
until_true gone '^Open$' || fail "the open dialog is still there"
until_true reddish "$main" 124 202 || fail "the main window does not show the picture"
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 632x446)
echo "mosaic window: $(xdotool getwindowgeometry "$result" | tr '\n' ' ')"
shot root mosaic-screen
shot "$result" mosaic-window

# The result window's panel starts at 632 - 135; group "Мозаика" at 8, 8 holds
# "Разделить" at 24, 24 (75 x 25). Each fragment is 100 x 80 at 24 bits: 24054 bytes
# with the headers; the last one written is 25.bmp.
click "$result" $((497 + 8 + 24 + 37)) $((8 + 24 + 12))
until_true size_is "$out/bin/Moz/25.bmp" 24054 || fail "25.bmp is not written"
count=$(ls "$out/bin/Moz" | grep -c '^[0-9]*\.bmp$' || true)
echo "fragment files: $count"
[ "$count" -eq 25 ] || fail "$count fragment files instead of 25"
identify -format '%f %wx%h %[bit-depth]\n' "$out/bin/Moz/1.bmp" "$out/bin/Moz/25.bmp"

# "Выход" (32 across, 75 x 25) stays 35 pixels above the bottom of the 427 high panel.
click "$result" $((497 + 32 + 37)) $((427 - 35 + 12))
until_true gone 'Внимание!!!' || fail "the result window is still there"
kill -0 "$pid" 2>/dev/null || fail "the tool is no longer running"
shot root after-exit-screen

# With the mosaic window up again (moved off the main window's buttons: it stays on
# top), the main window's "Выход" (24, 288 in its panel, 89 x 25) ends the tool, and
# the result window goes with it.
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 632x446)
xdotool windowmove "$result" 0 0
until_true at "$result" 0,0 || fail "the result window did not move"
click "$main" $((470 + 24 + 44)) $((288 + 12))
until_true ended || fail "the tool is still running after the main window's Выход"
wait "$pid" || fail "the tool ended with status $?"
echo "the tool ended"

# A second run: the dialog opened and cancelled, then "Выход".
start
main=$(await 'Изготовление мозаики' 607x341)
open_dialog "$main"
xdotool key Escape
until_true gone '^Open$' || fail "the open dialog is still there after Escape"
click "$main" $((470 + 24 + 44)) $((288 + 12))
until_true ended || fail "the second run is still running after Выход"
wait "$pid" || fail "the second run ended with status $?"
echo "the second run ended"

left=$(find "$out/home" -mindepth 1)
[ -z "$left" ] || fail "the runs left files in the home folder: $left"
echo "the home folder is empty"
STEPS
)

# With a session bus of its own, as on a desktop: without one the D-Bus library would
# start one itself and keep its address in the home folder.
if sh "$here/../../support/on_xvfb.sh" dbus-run-session -- sh -c "$steps" smoke "$out"; then
  echo "PASSED"
else
  echo "FAILED (log: $out/mosaic.log)"
  cat "$out/mosaic.log" 2>/dev/null || true
  exit 1
fi
