#!/bin/sh
# mosaic-cut loads no window library: no NEEDED entry of the executable (readelf -d),
# nor any library the loader brings in with them (ldd), is of Qt, X11, xcb, OpenGL,
# Wayland, fontconfig, freetype, D-Bus or ICU. The same pattern run over the windows'
# executable must find Qt there, or the pattern itself would be what passes.
# Usage: links_no_qt.sh MOSAIC_CUT MOSAIC
set -eu
cut=$1
windows=$2
display='Qt|X11|libX[a-z]|xcb|libGL|libEGL|libOpenGL|wayland|fontconfig|freetype|dbus|libicu'

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

entries=$(needed "$cut")
if [ -z "$entries" ]; then
  echo "readelf -d $cut names no NEEDED entry" >&2
  exit 1
fi
echo "$cut NEEDED: $(echo "$entries" | tr '\n' ' ')"
status=0
if echo "$entries" | grep -E "$display"; then
  echo "mosaic-cut needs the libraries above, of the display stack" >&2
  status=1
fi
closure=$(ldd "$cut" | awk '{ print $1 }')
if echo "$closure" | grep -E "$display"; then
  echo "mosaic-cut's libraries bring in the libraries above, of the display stack" >&2
  status=1
fi
if ! needed "$windows" | grep -qE "$display"; then
  echo "the pattern finds no Qt among the NEEDED entries of $windows either" >&2
  status=1
fi
exit $status
