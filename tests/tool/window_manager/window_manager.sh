#!/bin/sh
# The real executable under a real window manager (openbox, with the frame theme given)
# on the virtual X display on_xvfb.sh gives it, driven with real input:
# - the main window opens at its designed outer size 615 x 375 with openbox's frame
#   (as openbox reports it in _NET_FRAME_EXTENTS), centred on the screen by that size;
# - "принять" with no picture opens the message window at 230 x 210, a picture cut
#   5 x 5 the mosaic window at 640 x 480, each outer size centred the same way;
# - the result window names the main window as its owner, asks to stay above, and stays
#   above the main window when the main window is activated;
# - its close box closes it in both modes, by a click on the box, by the window
#   manager's Alt+F4 and by a close request from another client (wmctrl -c), and the
#   tool goes on; the main window's close box ends the tool.
#
# usage: on_xvfb.sh window_manager.sh MOSAIC_EXECUTABLE OUTPUT_FOLDER THEME
set -eu

exe=$1
out=$2
theme=$3

for tool in openbox xdotool xprop xwininfo wmctrl import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAILED: $tool is missing (see scripts/packages.txt)"
    exit 1
  fi
done
case $out in
  "" | /) echo "FAILED: unusable output folder '$out'"; exit 1 ;;
esac
[ -d "/usr/share/themes/$theme/openbox-3" ] || { echo "FAILED: no openbox theme $theme"; exit 1; }

rm -rf "$out"
mkdir -p "$out/bin" "$out/home"
cp "$exe" "$out/bin/mosaic"
convert -size 500x400 gradient:yellow-navy -fill red -draw 'circle 250,200 250,60' "$out/picture.jpg"
# Nothing of the machine's own desktop settings takes part.
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export XDG_DATA_HOME="$out/home/data" XDG_STATE_HOME="$out/home/state"
sed "s|<name>Clearlooks</name>|<name>$theme</name>|" /etc/xdg/openbox/rc.xml >"$out/rc.xml"

pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  import -window root "$out/failure.png" 2>/dev/null || true
  exit 1
}

openbox --sm-disable --config-file "$out/rc.xml" >"$out/openbox.log" 2>&1 &
pids="$!"
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

"$out/bin/mosaic" >"$out/mosaic.log" 2>&1 &
mosaic=$!
pids="$pids $mosaic"

# The visible window named $1; empty while there is none.
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# "LEFT RIGHT TOP BOTTOM" of the frame openbox put around window $1; empty before.
frame() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p'; }
# "X Y WIDTH HEIGHT" of window $1's outer rectangle: its client area with the frame.
outer() {
  set -- "$1" $(frame "$1")
  [ $# -eq 5 ] || return 0
  xwininfo -id "$1" | awk -v l="$2" -v r="$3" -v t="$4" -v b="$5" '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {print x - l, y - t, w + l + r, h + t + b}'
}
# Waits until the visible window named $1 has the outer size $2 x $3 centred on the
# 1024 x 768 screen ((screen - outer) div 2); prints its id.
await_centred() {
  want="$(((1024 - $2) / 2)) $(((768 - $3) / 2)) $2 $3"
  for _ in $(seq 300); do
    id=$(window "$1")
    if [ -n "$id" ] && [ "$(outer "$id")" = "$want" ]; then echo "$id"; return; fi
    sleep 0.1
  done
  fail "window '$1' is at '$(outer "$(window "$1")")' (frame '$(frame "$(window "$1")")'), not at '$want'"
}
await_gone() {
  for _ in $(seq 200); do [ -z "$(window "$1")" ] && return; sleep 0.1; done
  fail "window '$1' is still on the screen"
}
running() { kill -0 "$mosaic" 2>/dev/null || fail "the tool is no longer running"; }
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# The client windows from the bottom of the stack to the top.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g'; }
hex() { printf '0x%x' "$1"; }
# Accept ("принять": group "Сетка" at 8, 128 of the 137-wide panel at the right of the
# main window; the button at 16, 48, 89 x 25).
accept() {
  width=$(xwininfo -id "$main" | awk '/Width:/ {print $NF}')
  click "$main" $((width - 137 + 8 + 16 + 44)) $((128 + 48 + 12))
}
# Checks that result window $1 is owned by the main window and stays above it, also
# once the main window is activated.
check_above() {
  xprop -id "$1" WM_TRANSIENT_FOR | grep -q "# $(hex "$main")\$" || fail "the result window is not owned by the main window"
  xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the result window does not ask to stay on top"
  # Activated as a taskbar or pager does it; a click could land on the result window.
  xdotool windowactivate "$main"
  for _ in $(seq 100); do
    xprop -root _NET_ACTIVE_WINDOW | grep -q "# $(hex "$main")\$" && break
    sleep 0.1
  done
  xprop -root _NET_ACTIVE_WINDOW | grep -q "# $(hex "$main")\$" || fail "the main window could not be activated"
  below=$(stacking | grep -n -x "$(hex "$main")" | cut -d: -f1)
  above=$(stacking | grep -n -x "$(hex "$1")" | cut -d: -f1)
  [ -n "$below" ] && [ -n "$above" ] && [ "$above" -gt "$below" ] ||
    fail "the result window is not above the main window: stacking $(stacking | tr '\n' ' ')"
}
# The close box is the rightmost in the title bar, just inside the frame's right edge.
click_close_box() {
  set -- $(outer "$1") $(frame "$1")
  xdotool mousemove $(($1 + $3 - $6 - 9)) $(($2 + $7 / 2)) click 1
}
# Closes window $1 the way $2 says and checks that it went and the tool goes on.
close_by() {
  case $2 in
    box) click_close_box "$1" ;;
    alt-f4) xdotool windowactivate --sync "$1" key alt+F4 ;;
    request) wmctrl -i -c "$1" ;;
  esac
  await_gone 'Внимание!!!'
  running
}

main=$(await_centred 'Изготовление мозаики' 615 375)
echo "main window: $(outer "$main"), frame $(frame "$main")"
import -window root "$out/main-screen.png"

for way in box request; do
  accept
  result=$(await_centred 'Внимание!!!' 230 210)
  echo "message window: $(outer "$result")"
  check_above "$result"
  import -window root "$out/message-screen-$way.png"
  close_by "$result" "$way"
done

# "Открыть" (group "Рисунок" at 8, 8; the button at 16, 72), then the path typed into
# the open dialog: the tool's one visible window of the dialog type. The type is asked
# for, since other windows of the tool may show for a moment beside it (the line
# edit's completion list, a tooltip) and outlast it.
dialog() {
  for window in $(xdotool search --onlyvisible --pid "$mosaic" 2>/dev/null); do
    [ "$window" != "$main" ] || continue
    if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
      echo "$window"
      return
    fi
  done
}
width=$(xwininfo -id "$main" | awk '/Width:/ {print $NF}')
click "$main" $((width - 137 + 8 + 16 + 44)) $((8 + 72 + 12))
for _ in $(seq 200); do [ -n "$(dialog)" ] && break; sleep 0.1; done
[ -n "$(dialog)" ] || fail "no open dialog"
xdotool windowactivate --sync "$(dialog)"
xdotool type --delay 10 "$out/picture.jpg"
xdotool key Return
for _ in $(seq 200); do [ -z "$(dialog)" ] && break; sleep 0.1; done
[ -z "$(dialog)" ] || fail "the open dialog is still there"

for way in alt-f4 box; do
  accept
  result=$(await_centred 'Внимание!!!' 640 480)
  echo "mosaic window: $(outer "$result")"
  check_above "$result"
  import -window root "$out/mosaic-screen-$way.png"
  close_by "$result" "$way"
done

# The main window's close box ends the tool.
click_close_box "$main"
for _ in $(seq 200); do kill -0 "$mosaic" 2>/dev/null || break; sleep 0.1; done
! kill -0 "$mosaic" 2>/dev/null || fail "the tool is still running after its main window's close box"
wait "$mosaic" || fail "the tool ended with status $?"
echo "PASSED"
