#!/bin/sh
# The two Debian packages, built from this build folder by CPack: mosaic-cut (the
# command) and mosaic (the windows, depending on mosaic-cut of the same version). Both
# are unpacked with dpkg-deb -x into one scratch root and checked: their names, control
# fields and computed dependencies (mosaic-cut's none of Qt or the display stack), their
# exact file lists with owners and modes, the desktop entry, the AppStream metainfo, the
# icons, the manual pages, the shell completion and lintian; then both are installed
# with dpkg into a scratch administrative folder (dpkg --root), mosaic-cut alone first,
# as a batch server installs it. Then the unpacked executable runs as an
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

# --- The packages -------------------------------------------------------------------
cpack --config "$config" -B "$out/cpack" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
set -- "$out"/cpack/*.deb
[ $# -eq 2 ] || fail "not two packages in $out/cpack: $*"
deb=$(ls "$out"/cpack/mosaic_*_"$arch".deb)
cut_deb=$(ls "$out"/cpack/mosaic-cut_*_"$arch".deb)
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "mosaic_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"
[ "$(basename "$cut_deb")" = "mosaic-cut_${version}_${arch}.deb" ] || fail "package named $(basename "$cut_deb")"
field() { dpkg-deb -f "$deb" "$1"; }
cut_field() { dpkg-deb -f "$cut_deb" "$1"; }
expect_field() { [ "$(field "$1")" = "$2" ] || fail "mosaic: $1 is '$(field "$1")', not '$2'"; }
expect_cut_field() { [ "$(cut_field "$1")" = "$2" ] || fail "mosaic-cut: $1 is '$(cut_field "$1")', not '$2'"; }
expect_field Package mosaic
expect_cut_field Package mosaic-cut
for expect in expect_field expect_cut_field; do
  $expect Version "$version"
  $expect Architecture "$arch"
  $expect Section graphics
  $expect Priority optional
  $expect Maintainer "The mosaic developers"
done
expect_field Recommends qt6-translations-l10n
expect_field Suggests xdg-utils
expect_cut_field Recommends ""
expect_cut_field Suggests ""
field Description | head -1 | grep -qx 'cut a picture into a mosaic of equal fragments' || fail "mosaic's summary"
cut_field Description | head -1 | grep -qx 'cut pictures into grids of equal fragments from the command line' ||
  fail "mosaic-cut's summary"
echo "mosaic Depends: $(field Depends)"
echo "mosaic-cut Depends: $(cut_field Depends)"

# Every path in each package with its owner and mode; folders are root's 0755.
listing() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort; }
listing "$deb" >"$out/files"
listing "$cut_deb" >"$out/cut-files"
{
  echo "-rwxr-xr-x root/root ./usr/bin/mosaic"
  for file in applications/$app_id.desktop doc/mosaic/changelog.gz doc/mosaic/copyright \
              icons/hicolor/scalable/apps/mosaic.svg lintian/overrides/mosaic man/man1/mosaic.1.gz \
              metainfo/$app_id.metainfo.xml; do
    echo "-rw-r--r-- root/root ./usr/share/$file"
  done
  for size in 16 22 24 32 48 64 128 256; do
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/mosaic.png"
  done
} | sort >"$out/files.expected"
{
  echo "-rwxr-xr-x root/root ./usr/bin/mosaic-cut"
  for file in doc/mosaic-cut/changelog.gz doc/mosaic-cut/copyright lintian/overrides/mosaic-cut \
              man/man1/mosaic-cut.1.gz bash-completion/completions/mosaic-cut locale/ru/LC_MESSAGES/mosaic-cut.mo; do
    echo "-rw-r--r-- root/root ./usr/share/$file"
  done
} | sort >"$out/cut-files.expected"
diff -u "$out/files.expected" "$out/files" || fail "the files of mosaic"
diff -u "$out/cut-files.expected" "$out/cut-files" || fail "the files of mosaic-cut"
for package in "$deb" "$cut_deb"; do
  ! dpkg-deb -c "$package" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep . ||
    fail "a folder that is not root's with mode 0755 in $package"
done

# Both unpacked into one scratch root that the unprivileged user can reach.
scratch=$(mktemp -d /tmp/mosaic-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg-deb -x "$cut_deb" "$root"
dpkg-deb -x "$deb" "$root"

# The dependencies are what dpkg-shlibdeps computes for each executable, no more.
shlibdeps() {  # shlibdeps EXECUTABLE: the Depends line dpkg-shlibdeps computes for it
  rm -rf "$out/shlibdeps"
  mkdir -p "$out/shlibdeps/debian"
  : >"$out/shlibdeps/debian/control"
  computed=$(cd "$out/shlibdeps" && dpkg-shlibdeps -O "$1" 2>"$out/shlibdeps.log") ||
    { cat "$out/shlibdeps.log"; fail "dpkg-shlibdeps $1"; }
  echo "${computed#shlibs:Depends=}"
}
cut_computed=$(shlibdeps "$root/usr/bin/mosaic-cut")
# Beside them libheif, which mosaic-cut loads when it reads a HEIF picture.
[ "libheif1, $cut_computed" = "$(cut_field Depends)" ] ||
  fail "mosaic-cut's Depends is not libheif1 and what dpkg-shlibdeps computes: $(cut_field Depends) / $cut_computed"
# Beside them, for the windows, the command's package of the same version and the font
# the windows' texts are measured in.
computed=$(shlibdeps "$root/usr/bin/mosaic")
[ "mosaic-cut (= $version), fonts-liberation, $computed" = "$(field Depends)" ] ||
  fail "mosaic's Depends is not mosaic-cut, fonts-liberation and what dpkg-shlibdeps computes: $(field Depends) / $computed"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libjpeg62-turbo libemf2svg1 libc6; do
  field Depends | grep -q "\\b$library\\b" || fail "mosaic's Depends lacks $library"
done
for library in libjpeg62-turbo libturbojpeg0 libpng16-16 libc6; do
  cut_field Depends | grep -q "\\b$library\\b" || fail "mosaic-cut's Depends lacks $library"
done
! cut_field Depends | grep -iE 'qt|x11|libx|xcb|libgl|libegl|opengl|wayland|fontconfig|freetype|dbus|icu|emf2svg' ||
  fail "mosaic-cut depends on a window or display library"

# Installed by dpkg into administrative and installation folders of their own (with
# this system's installed packages for the dependencies): mosaic alone is refused for
# the missing mosaic-cut; mosaic-cut alone installs, and mosaic then beside it.
dpkg_in() {  # dpkg_in FOLDER DPKG_ARGUMENTS...: dpkg on the system in FOLDER
  local_root=$1
  shift
  if [ ! -d "$local_root/admin" ]; then
    mkdir -p "$local_root/admin/info" "$local_root/admin/updates" "$local_root/admin/triggers" "$local_root/files"
    cp /var/lib/dpkg/status "$local_root/admin/status"
    : >"$local_root/admin/available"
  fi
  dpkg --admindir="$local_root/admin" --instdir="$local_root/files" --force-not-root --no-triggers "$@"
}
! dpkg_in "$scratch/alone" -i "$deb" >"$out/dpkg-alone.log" 2>&1 || fail "mosaic installed without mosaic-cut"
grep -q 'depends on mosaic-cut' "$out/dpkg-alone.log" || { cat "$out/dpkg-alone.log"; fail "mosaic alone refused otherwise"; }
installed=$scratch/installed
dpkg_in "$installed" -i "$cut_deb" >"$out/dpkg-cut.log" 2>&1 || { cat "$out/dpkg-cut.log"; fail "dpkg -i mosaic-cut"; }
[ -x "$installed/files/usr/bin/mosaic-cut" ] && [ ! -e "$installed/files/usr/bin/mosaic" ] ||
  fail "mosaic-cut installed other than its command"
"$installed/files/usr/bin/mosaic-cut" --version | grep -qx "mosaic-cut (mosaic) $version" ||
  fail "the installed mosaic-cut --version"
dpkg_in "$installed" -i "$deb" >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log"; fail "dpkg -i mosaic"; }
[ "$(dpkg-query --admindir="$installed/admin" -W -f '${db:Status-Status} ' mosaic mosaic-cut)" = "installed installed " ] ||
  fail "the two packages are not installed"
echo "installed by dpkg: mosaic-cut alone, then mosaic"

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
cmp -s "$copyright" "$root/usr/share/doc/mosaic-cut/copyright" || fail "the two packages' copyright files differ"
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
for package in mosaic mosaic-cut; do
  zcat "$root/usr/share/doc/$package/changelog.gz" | head -1 | grep -q "^mosaic ($version) " ||
    fail "the change log of $package does not start with version $version"
done
# Errors and warnings fail; root gets a note that it runs as root.
lintian --fail-on error,warning "$deb" "$cut_deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log"; fail "lintian"; }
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
