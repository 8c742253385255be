#!/bin/sh
# Runs a command on a virtual X display of its own: Xvfb picks a free display number
# itself (-displayfd), so any number of these run side by side. The display is
# 1024 x 768 at 24 bits (MOSAIC_XVFB_SCREEN=1280x1024x24 for another size), with key repeat only after a key is held for an hour (a key
# stroke slowed down by load must not type twice), and goes away with the command. It
# does not reset when its last client leaves: a server resetting after the check below
# refuses the next client for a moment. The command runs as in a desktop session, with
# a session bus and a scratch home of its own (desktop_session.sh). When the command
# fails, the server's log follows its output.
#
# usage: on_xvfb.sh COMMAND [ARGUMENT...]
# Exits 77 (skipped) when Xvfb is missing.
set -eu

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is missing (Debian package xvfb); this test needs a virtual X display"
  exit 77
fi

# A sanitized build checks for leaks at exit; the system libraries' own are not ours.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/x11_lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

state=$(mktemp -d)
xvfb=
stop() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
}
trap 'stop; rm -rf "$state"' EXIT

# Starts the server; true once it answers a client on the display it chose.
start() {
  rm -f "$state/display"
  mkfifo "$state/display"
  Xvfb -displayfd 3 -screen 0 "${MOSAIC_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset -ardelay 3600000 3>"$state/display" \
    >>"$state/xvfb.log" 2>&1 &
  xvfb=$!
  read -r number <"$state/display" || return 1
  DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1
}
# A server that dies while starting (it may, on a loaded machine) is started again.
for attempt in 1 2 3; do
  if start; then break; fi
  stop
  xvfb=
  if [ "$attempt" -eq 3 ]; then
    echo "FAILED: Xvfb does not start" >&2
    cat "$state/xvfb.log" >&2
    exit 1
  fi
done

export DISPLAY=":$number"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
status=0
sh "$here/desktop_session.sh" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- Xvfb on $DISPLAY:" >&2
  cat "$state/xvfb.log" >&2
fi
exit "$status"
