#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are missing, with
# apt-get (as root, or through sudo); prints nothing when none is missing.
#
# When another apt-get or dpkg holds the package manager's lock (a machine
# that has just booted often updates itself), it says so and waits for the
# lock, up to APT_LOCK_WAIT seconds (default 600), instead of failing:
# apt-get update is started only once no process holds a lock of
# APT_LOCK_FILES (default dpkg's and apt's lists'), and apt-get install waits
# by apt's own DPkg::Lock::Timeout.
#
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

wait_limit=${APT_LOCK_WAIT:-600}
read -r -a lock_files <<<"${APT_LOCK_FILES:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock}"

# True while a process holds a lock on one of the lock files: apt and dpkg
# lock them with fcntl, and the kernel lists such locks in /proc/locks by
# device and inode ("... 1234 fe:00:10954938 0 EOF").
locked() {
  local file inode
  for file in "${lock_files[@]}"; do
    inode=$(stat -c %i "$file" 2>/dev/null) || continue
    grep -Eq " [0-9a-f]+:[0-9a-f]+:$inode " /proc/locks 2>/dev/null && return 0
  done
  return 1
}

wait_for_lock() {
  local waited=0
  while locked; do
    if ((waited == 0)); then
      echo "Waiting for the package manager: another apt-get or dpkg holds its lock" \
        "(up to ${wait_limit} s)..." >&2
    fi
    if ((waited >= wait_limit)); then
      echo "The package manager is still locked after ${wait_limit} s; trying anyway" >&2
      return 0
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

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
apt_options=(-o "DPkg::Lock::Timeout=$wait_limit")
# apt-get update takes the lists' lock, for which it does not wait: wait here,
# and once more should another process take it in between.
for attempt in 1 2 3; do
  wait_for_lock
  status=0
  "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update -qq || status=$?
  ((status != 0)) || break
  if ((attempt == 3)) || ! locked; then
    exit "$status"
  fi
done
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_options[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
