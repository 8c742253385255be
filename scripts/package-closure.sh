#!/usr/bin/env bash
# scripts/package-closure.sh: how many packages installing each package of `make
# package` pulls into a minimal Debian system. Makes that system once (debootstrap
# --variant=minbase of the release this machine runs, from the mirror its apt uses,
# into build-minbase/root; as root), copies the packages in, and counts the packages
# `apt-get install --simulate` would install there: mosaic-cut alone, then mosaic
# beside it, each without and with recommendations.
# usage: scripts/package-closure.sh [BUILD_FOLDER]   (default build; run make package first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
system=$PWD/build-minbase/root
shopt -s nullglob
packages=("$build"/mosaic-cut_*.deb "$build"/mosaic_*.deb)
[ ${#packages[@]} -eq 2 ] || { echo "no packages in $build (make package)" >&2; exit 1; }
if [ ! -x "$system/usr/bin/apt-get" ]; then
  # shellcheck disable=SC1091
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' | grep -v security | head -1)
  debootstrap --variant=minbase "$release" "$system" "$mirror" > "$build/debootstrap.log"
  cp /etc/resolv.conf "$system/etc/resolv.conf"
  chroot "$system" apt-get update > /dev/null
fi
echo "A minimal system ($(chroot "$system" dpkg-query -W | wc -l) packages) would install:"
cp "${packages[@]}" "$system/tmp/"
cut=./tmp/$(basename "${packages[0]}")
windows=./tmp/$(basename "${packages[1]}")
count() {  # count APT_ARGUMENTS...: the packages apt-get would install
  chroot "$system" sh -c 'cd / && apt-get install --simulate "$@"' count "$@" | grep -c '^Inst '
}
printf '  %-44s %4d packages\n' "mosaic-cut, without recommendations" "$(count --no-install-recommends "$cut")"
printf '  %-44s %4d packages\n' "mosaic-cut, with them" "$(count "$cut")"
printf '  %-44s %4d packages\n' "mosaic (and mosaic-cut), without them" \
  "$(count --no-install-recommends "$cut" "$windows")"
printf '  %-44s %4d packages\n' "mosaic (and mosaic-cut), with them" "$(count "$cut" "$windows")"
rm -f "$system"/tmp/mosaic*.deb
