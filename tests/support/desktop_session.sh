#!/bin/sh
# Runs a command as a desktop session runs a program: with a session bus of its own
# (dbus-run-session) and a scratch home with its XDG folders (configuration, data,
# state, cache and a private runtime folder). Whatever the command, Qt or the services
# the bus starts for them write lands in the scratch home, which goes away with the
# command, never in the home of whoever runs the tests. Without a session bus, Qt
# would have libdbus start one itself (dbus-launch, from dbus-x11), which writes
# ~/.dbus/session-bus/ and leaves that bus running.
#
# usage: desktop_session.sh COMMAND [ARGUMENT...]
# The exit status is the command's.
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1; then
  echo "FAILED: dbus-run-session is missing (Debian package dbus-daemon, see scripts/packages.txt)" >&2
  exit 1
fi

session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/home/.config" "$session/home/.local/share" "$session/home/.local/state" \
  "$session/home/.cache" "$session/runtime"
chmod 700 "$session/runtime"

export HOME="$session/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$session/runtime"
unset DBUS_SESSION_BUS_ADDRESS
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
