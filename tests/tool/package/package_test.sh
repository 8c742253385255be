#!/bin/sh
# The Debian package, built from this build folder by CPack, unpacked with dpkg-deb -x
# into a scratch root and checked: its name, control fields and computed dependencies,
# its exact file list with owners and modes, the desktop entry, the AppStream metainfo,
# the icons, the manual pages, the shell completion and lintian. Then the unpacked executable runs as an
# unprivileged user with a scratch home on its own virtual X display, and is driven as
# a user drives it: "Открыть" with a 500 x 400 BMP picture, "принять" (5 x 5),
# "Разделить". It may not write beside itself (usr/bin is root's, or read-only), so
# its 25 fragment files must land, byte for byte as cut here, in "Moz" in that user's
# XDG pictures folder (~/Картинки), nothing beside the executable and nothing in
# ~/Pictures; a double-click on the status text must hand exactly that folder to the
# desktop's opener (a recording xdg-open first in PATH). The user's session has a bus
# of its own and a private runtime folder, as a desktop session has; afterwards the
# scratch home holds only what the tool was to write, and the account's own home
# folder is untouched. The same user's run of the unpacked mosaic-cut must write
# the same 25 files.
#
# usage: package_test.sh CPACK_CONFIG OUTPUT_FOLDER
# Exits 77 (skipped) when Xvfb is missing.
set -eu

config=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
app_id=org.example.mosaic

fail() { echo "FAILED: $*" >&2; exit 1; }

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is missing (Debian package xvfb)"
  exit 77
fi
for tool in cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli lintian xdotool identify \
            compare xprop python3 setpriv man dbus-run-session; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (see scripts/packages.txt)"
done
case $out in
  "" | /) fail "unusable output folder '$out'" ;;
esac
rm -rf "$out"
mkdir -p "$out"

# --- The package --------------------------------------------------------------------
cpack --config "$config" -B "$out/cpack" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
set -- "$out"/cpack/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one package in $out/cpack: $*"
deb=$1
arch=$(dpkg --print-architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "mosaic_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', not '$2'"; }
expect_field Package mosaic
expect_field Architecture "$arch"
expect_field Section graphics
expect_field Priority optional
expect_field Recommends qt6-translations-l10n
expect_field Suggests xdg-utils
expect_field Maintainer "The mosaic developers"
echo "Depends: $(field Depends)"

# Every path in the package with its owner and mode; folders are root's 0755.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$out/files"
{
  echo "-rwxr-xr-x root/root ./usr/bin/mosaic"
  echo "-rwxr-xr-x root/root ./usr/bin/mosaic-cut"
  for file in applications/$app_id.desktop doc/mosaic/changelog.gz doc/mosaic/copyright \
              icons/hicolor/scalable/apps/mosaic.svg lintian/overrides/mosaic man/man1/mosaic.1.gz \
              man/man1/mosaic-cut.1.gz metainfo/$app_id.metainfo.xml bash-completion/completions/mosaic-cut \
              locale/ru/LC_MESSAGES/mosaic-cut.mo; do
    echo "-rw-r--r-- root/root ./usr/share/$file"
  done
  for size in 16 22 24 32 48 64 128 256; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/mosaic.png"
  done
} | sort >"$out/files.expected"
diff -u "$out/files.expected" "$out/files" || fail "the package's files"
! dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep . ||
  fail "a folder that is not root's with mode 0755"

# Unpacked into a scratch root that the unprivileged user can reach.
scratch=$(mktemp -d /tmp/mosaic-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The dependencies are what dpkg-shlibdeps computes for the executable, no more.
mkdir -p "$out/shlibdeps/debian"
: >"$out/shlibdeps/debian/control"
computed=$(cd "$out/shlibdeps" && dpkg-shlibdeps -O "$root/usr/bin/mosaic" "$root/usr/bin/mosaic-cut" \
  2>"$out/shlibdeps.log") ||
  { cat "$out/shlibdeps.log"; fail "dpkg-shlibdeps"; }
# Beside them the font the windows' texts are measured in, and libheif, which
# mosaic-cut loads when it reads a HEIF picture.
[ "fonts-liberation, libheif1, ${computed#shlibs:Depends=}" = "$(field Depends)" ] ||
  fail "Depends is not fonts-liberation, libheif1 and what dpkg-shlibdeps computes: $(field Depends) / $computed"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libjpeg62-turbo libemf2svg1 libc6; do
  field Depends | grep -q "\\b$library\\b" || fail "Depends lacks $library"
done

# --- The files and their metadata ---------------------------------------------------
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# "Open with" for the kinds of picture the tool opens; the window class (checked on the
# running tool below) names the entry.
for line in 'Type=Application' 'Exec=mosaic %f' 'Icon=mosaic' 'Terminal=false' 'Name=Мозаика' \
            'MimeType=image/bmp;image/jpeg;image/vnd.microsoft.icon;image/emf;image/wmf;' \
            "StartupWMClass=$app_id"; do
  grep -qx "$line" "$desktop" || fail "desktop entry lacks $line"
done
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
for part in "<id>$app_id</id>" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
            "<binary>mosaic</binary>" "<project_license>GPL-2.0-or-later</project_license>" "<description>" \
            "<release version=\"$version\""; do
  grep -qF "$part" "$metainfo" || fail "metainfo lacks $part"
done
# No screenshot or address that does not exist.
! grep -qE '<screenshot|example\.(org|com)' "$metainfo" || fail "metainfo points at an address that does not exist"
copyright=$root/usr/share/doc/mosaic/copyright
grep -qx 'License: GPL-2.0-or-later' "$copyright" || fail "copyright names no GPL-2.0-or-later licence"
grep -qF /usr/share/common-licenses/GPL-2 "$copyright" || fail "copyright does not point at the GPL-2 text"
! grep -qE '@|example\.' "$copyright" || fail "copyright has an address"
cmp -s "$here/../../../LICENSE" /usr/share/common-licenses/GPL-2 || fail "LICENSE is not the GPL-2 text"
# The menu's icon is the window's: at 32 x 32 the very pixels of the design's icon.
[ "$(compare -metric AE "$root/usr/share/icons/hicolor/32x32/apps/mosaic.png" \
      "$here/../../../resources/mosaic.bmp" null: 2>&1)" = 0 ] || fail "the menu's icon is not the window's"
for size in 16 22 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/mosaic.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "icon $icon"
  [ "$(identify -format '%k' "$icon")" -gt 4 ] || fail "icon $icon is blank"
done
[ "$(file -b --mime-type "$root/usr/share/icons/hicolor/scalable/apps/mosaic.svg")" = image/svg+xml ] ||
  fail "the scalable icon is no SVG"
for page in mosaic mosaic-cut; do
  manual=$root/usr/share/man/man1/$page.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "manual page $page(1): $warnings"
  title=$(echo "$page" | tr a-z A-Z)
  zcat "$manual" | grep -q "^\.TH $title 1 " || fail "manual page header of $page(1)"
done
# The completion loads into bash with bash-completion and completes mosaic-cut.
completion=$root/usr/share/bash-completion/completions/mosaic-cut
bash -c '. /usr/share/bash-completion/bash_completion && . "$1" && complete -p mosaic-cut' sh "$completion" |
  grep -q -- '-F _mosaic_cut mosaic-cut$' || fail "the bash completion of mosaic-cut"
# The installed mosaic-cut finds its Russian catalogue beside it, wherever it is
# unpacked (here under the scratch root, not /usr).
LANGUAGE=ru LANG=C.UTF-8 LC_ALL= LC_MESSAGES= "$root/usr/bin/mosaic-cut" 1 2 x.bmp 2>&1 |
  grep -qF 'mosaic-cut: А где же сетка ? Ну ты даешь !' || fail "the Russian messages of the installed mosaic-cut"
zcat "$root/usr/share/doc/mosaic/changelog.gz" | head -1 | grep -q "^mosaic ($version) " ||
  fail "the change log does not start with version $version"
# Errors and warnings fail; root gets a note that it runs as root.
lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log"; fail "lintian"; }
echo "lintian: $(grep -c '^[EW]:' "$out/lintian.log" || true) errors or warnings"

# --- The unpacked executable, run by an unprivileged user ---------------------------
home=$scratch/home
# The logs, the display number and the opener's record go to run/, outside the home.
run=$scratch/run
mkdir -p "$home/.config" "$home/Картинки" "$home/Pictures" "$scratch/bin" "$scratch/expected" "$run" \
  "$scratch/runtime"
chmod 700 "$scratch/runtime"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Картинки"\n' >"$home/.config/user-dirs.dirs"
# The desktop's opener: records what it is given.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened"\n' "$run" >"$scratch/bin/xdg-open"
chmod 755 "$scratch/bin/xdg-open"
# No right to write beside the executable, whoever runs it.
chmod a-w "$root/usr/bin"

# The picture, and the 25 fragment files it must give, written here pixel by pixel
# in the fragments' BMP format: 100 x 80 each.
python3 - "$here/../../hostile" "$scratch/picture.bmp" "$scratch/expected" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from picture_files import fragment_bmp
W, H, TW, TH = 500, 400, 100, 80
def colour(x, y):
    return ((x * 7 + y * 3) % 256, (x * 5 ^ y * 11) % 256, (x + y * 13) % 256)  # red, green, blue
open(sys.argv[2], "wb").write(fragment_bmp(W, H, colour))
for n in range(25):
    left, top = n % 5 * TW, n // 5 * TH
    open("%s/%d.bmp" % (sys.argv[3], n + 1), "wb").write(fragment_bmp(TW, TH, lambda x, y: colour(left + x, top + y)))
PY

if [ "$(id -u)" -eq 0 ]; then
  user=mosaic-package-test
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    id -u "$user" >/dev/null 2>&1 || fail "cannot create the user $user"
  chown -R "$user:$user" "$home" "$run" "$scratch/runtime"
  # The folder of the X display sockets, as root makes it, so that an Xvfb started by
  # the user does not make it the user's.
  mkdir -p /tmp/.X11-unix
  chmod 1777 /tmp/.X11-unix
  as_user() { setpriv --reuid="$user" --regid="$user" --init-groups "$@"; }
else
  user=$(id -un)
  as_user() { "$@"; }
fi
echo "running as $user (uid $(id -u "$user")), home $home"

# The steps, as that user, with nothing of this environment but what a session has.
steps=$(cat <<'STEPS'
set -eu
root=$1 scratch=$2 run=$2/run
fail() { echo "FAILED: $*" >&2; exit 1; }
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
visible() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
# Waits until a visible window appears that is not among the ids in $1; prints its id.
await_new() {
  for _ in $(seq 100); do
    for id in $(visible); do
      echo "$1" | grep -qx "$id" || { echo "$id"; return; }
    done
    sleep 0.2
  done
  fail "no new window"
}

# A virtual display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$run/display" 2>"$run/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
[ -s "$run/display" ] || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
export DISPLAY=":$(cat "$run/display")"
"$root/usr/bin/mosaic" >"$run/mosaic.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT

# Button centres as in the designed windows: "Открыть" and "принять" in the main
# window's right panel at 470; "Разделить" in the result window's at 632 - 135.
main=$(await 'Изготовление мозаики' 607x341)
# The window class names the desktop entry (its StartupWMClass).
xprop -id "$main" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "mosaic", "org.example.mosaic"' ||
  fail "window class $(xprop -id "$main" WM_CLASS)"
sleep 1
before=$(visible)
click "$main" $((470 + 8 + 16 + 44)) $((8 + 72 + 12))
dialog=$(await_new "$before")
sleep 0.5
xdotool type --delay 10 "$scratch/picture.bmp"
xdotool key Return
for _ in $(seq 50); do visible | grep -qx "$dialog" || break; sleep 0.2; done
! visible | grep -qx "$dialog" || fail "the open dialog is still there"
click "$main" $((470 + 8 + 16 + 44)) $((128 + 48 + 12))
result=$(await 'Внимание!!!' 632x446)
click "$result" $((497 + 8 + 24 + 37)) $((8 + 24 + 12))
moz="$HOME/Картинки/Moz"
for _ in $(seq 50); do [ -f "$moz/25.bmp" ] && break; sleep 0.2; done
[ -f "$moz/25.bmp" ] || fail "no fragments in $moz: $(ls -A "$HOME")"
# The status text along the bottom of the result window; once more should a loaded
# machine have made two single clicks of the double-click.
for _ in 1 2 3; do
  xdotool mousemove --window "$result" 120 436 click --repeat 2 --delay 80 1
  for _ in $(seq 15); do [ -s "$run/opened" ] && break 2; sleep 0.2; done
done
kill "$pid"
wait "$pid" 2>/dev/null || true
STEPS
)

environment="HOME=$home XDG_RUNTIME_DIR=$scratch/runtime PATH=$scratch/bin:/usr/bin:/bin LANG=C.UTF-8"
environment="$environment QT_QPA_PLATFORM=xcb"
environment="$environment LSAN_OPTIONS=suppressions=$here/../../support/x11_lsan.supp"
# shellcheck disable=SC2086 # the environment splits into its assignments
if ! as_user env -i $environment dbus-run-session -- sh -c "$steps" package-test "$root" "$scratch"; then
  cat "$run/mosaic.log" 2>/dev/null || true
  fail "the run as $user"
fi

moz=$home/Картинки/Moz
for n in $(seq 25); do
  cmp "$scratch/expected/$n.bmp" "$moz/$n.bmp" || fail "$moz/$n.bmp differs from the fragment cut here"
done
[ "$(ls -A "$moz" | wc -l)" -eq 25 ] || fail "other files in $moz: $(ls -A "$moz")"
[ "$(stat -c %U "$moz/1.bmp")" = "$user" ] || fail "the fragments are not $user's"
[ ! -e "$root/usr/bin/Moz" ] || fail "a Moz folder beside the executable"
[ -z "$(ls -A "$home/Pictures")" ] || fail "files in ~/Pictures, which the XDG folder overrides"
opened=$(sort -u "$run/opened" 2>/dev/null || true)
want=$(python3 -c 'import sys, urllib.parse; print("file://" + urllib.parse.quote(sys.argv[1]))' "$moz/")
[ "$opened" = "$want" ] || fail "the double-click opened '$opened', not '$want'"
echo "25 fragments in $moz, byte for byte; the double-click opened $opened"
# Nothing else in the home: no bus address files, caches or runtime files.
{
  echo .config
  echo .config/user-dirs.dirs
  echo Pictures
  echo Картинки
  echo Картинки/Moz
  for n in $(seq 25); do echo "Картинки/Moz/$n.bmp"; done
} | sort >"$out/home.expected"
(cd "$home" && find . -mindepth 1 | sed 's|^\./||' | sort) >"$out/home.files"
diff -u "$out/home.expected" "$out/home.files" || fail "the run left other files in the home $home"
account_home=$(getent passwd "$user" | cut -d: -f6)
if [ "$account_home" = /nonexistent ]; then
  [ ! -e /nonexistent ] || fail "the run made the account's home /nonexistent"
fi

# mosaic-cut, run by the same user, writes the same files.
cut=$run/cut
as_user env -i HOME="$home" LANG=C.UTF-8 "$root/usr/bin/mosaic-cut" -o "$cut" 5 5 "$scratch/picture.bmp" ||
  fail "mosaic-cut as $user"
for n in $(seq 25); do
  cmp "$scratch/expected/$n.bmp" "$cut/$n.bmp" || fail "$cut/$n.bmp differs from the fragment cut here"
done
[ "$(ls -A "$cut" | wc -l)" -eq 25 ] || fail "other files in $cut: $(ls -A "$cut")"
"$root/usr/bin/mosaic-cut" --version | grep -qx "mosaic-cut (mosaic) $version" || fail "mosaic-cut --version"
echo "mosaic-cut: the same 25 fragments in $cut"
echo "PASSED"
