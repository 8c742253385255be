#!/bin/sh
# The real executable started as in a Wayland session that also runs XWayland: weston
# on its headless back end with its X server, the environment of such a session
# (XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY, DISPLAY) and no QT_QPA_PLATFORM. Qt
# alone would take Wayland there (its Wayland plugin is installed); the tool must
# come up as an X11 program instead, where it places its windows itself: its main
# window shows on XWayland's display. (Weston's headless back end has no input
# devices, and XWayland falls over on input sent through XTEST there, so nothing is
# clicked; where weston puts the window is weston's own rule and only printed.)
#
# usage: wayland_session.sh MOSAIC_EXECUTABLE OUTPUT_FOLDER
set -eu

exe=$1
out=$2

for tool in weston Xwayland xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAILED: $tool is missing (see scripts/packages.txt)"
    exit 1
  fi
done
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -n 1)" ] ||
  { echo "FAILED: Qt's Wayland plugin is missing (qt6-wayland, see scripts/packages.txt)"; exit 1; }
case $out in
  "" | /) echo "FAILED: unusable output folder '$out'"; exit 1 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/../../support/x11_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

rm -rf "$out"
mkdir -p "$out/bin" "$out/home" "$out/runtime"
chmod 700 "$out/runtime"
cp "$exe" "$out/bin/mosaic"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export XDG_DATA_HOME="$out/home/data" XDG_STATE_HOME="$out/home/state"
export XDG_RUNTIME_DIR="$out/runtime"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY

pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; echo "--- weston log:"; cat "$out/weston.log"; exit 1; }

# The log is read while weston starts, so it must exist before weston opens it.
: >"$out/weston.log"
weston --backend=headless-backend.so --xwayland --socket=mosaic-test --width=1024 --height=768 \
  --idle-time=0 >>"$out/weston.log" 2>&1 &
pids="$!"
display=""
for _ in $(seq 300); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$out/weston.log")
  [ -n "$display" ] && [ -S "$out/runtime/mosaic-test" ] && break
  sleep 0.1
done
[ -n "$display" ] || fail "weston started no X server"

XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=mosaic-test DISPLAY=$display \
  "$out/bin/mosaic" >"$out/mosaic.log" 2>&1 &
mosaic=$!
pids="$pids $mosaic"
export DISPLAY="$display"

# Waits for the visible X window named $1 of client size $2 (weston's X window manager
# reports no frame, so the design frame stands in); prints its id.
await() {
  for _ in $(seq 300); do
    kill -0 "$mosaic" 2>/dev/null || fail "the tool ended: $(cat "$out/mosaic.log")"
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      if xwininfo -id "$id" | awk '/Width:/ {w = $NF} /Height:/ {h = $NF} END {print w "x" h}' | grep -qx "$2"; then
        echo "$id"
        return
      fi
    done
    sleep 0.1
  done
  fail "no X window '$1' of $2"
}

main=$(await 'Изготовление мозаики' 607x341)
echo "main window on $display: $(xwininfo -id "$main" | awk '/Absolute upper-left/ {printf "%s ", $NF}')"
echo "PASSED"
