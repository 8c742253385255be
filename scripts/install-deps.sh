#!/usr/bin/env bash
# Installs the Debian packages listed in the given files (default: scripts/packages.txt)
# that are missing; does nothing when all are present. Runs apt-get as root directly,
# else through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$here/packages.txt")

missing=()
for package in $(grep -hv '^#' "${lists[@]}"); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
# Packages with a service (openssh-server, rsync) start it once installed, and on a
# machine without systemd their init script may fail the installation. The tests start
# the servers they need themselves, so while installing, Debian's policy hook
# (invoke-rc.d asks /usr/sbin/policy-rc.d) refuses every start; one the machine already
# has is left as it is.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap '"${sudo[@]}" rm -f "$policy"' EXIT
  trap 'exit 1' HUP INT TERM
  printf '#!/bin/sh\n# No service starts while the project installs its packages.\nexit 101\n' |
    "${sudo[@]}" tee "$policy" > /dev/null
  "${sudo[@]}" chmod 755 "$policy"
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
