#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are missing, with
# apt-get (as root, or through sudo); prints nothing when none is missing.
#   --no-start   the services the packages bring are not started on
#                installation (a policy-rc.d that forbids it, for the length
#                of the installation, unless the machine already has one)
set -euo pipefail
no_start=false
if [ "${1:-}" = --no-start ]; then
  no_start=true
  shift
fi
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
((${#missing[@]})) || exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
policy=/usr/sbin/policy-rc.d
if $no_start && [ ! -e "$policy" ]; then
  # invoke-rc.d and deb-systemd-invoke ask it; 101 means "action forbidden".
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
