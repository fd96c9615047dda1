#!/usr/bin/env bash
# Runs a command as on a kernel that cannot run 32-bit programs, with wine32:i386
# installed (as Debian's instructions install it): in a mount namespace of its own,
# the 32-bit Wine loader and server fail with "Exec format error" (exit 126), and
# BRIVEL_WINDOWS_ARCH=64 makes scripts/windows-arch.sh answer as such a kernel does.
# Root only (unshare, mount). For example:
#   scripts/as-64bit-only-kernel.sh scripts/test-windows.sh
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: run as root (unshare and mount)" >&2; exit 1; }
stand_in=$(mktemp /tmp/brivel-no32-XXXXXX)
trap 'rm -f "$stand_in"' EXIT
printf '#!/bin/sh\necho "$0: Exec format error" >&2\nexit 126\n' >"$stand_in"
chmod 755 "$stand_in"
export BRIVEL_WINDOWS_ARCH=64
# shellcheck disable=SC2016
unshare -m bash -c '
  for p in /usr/lib/wine/wine /usr/lib/wine/wineserver32; do
    [ -e "$p" ] && mount --bind "$1" "$p"
  done
  shift
  exec "$@"' bash "$stand_in" "$@"
