#!/usr/bin/env bash
# Installs the Windows packages, then builds, or finds in their caches, what the Windows
# parts of the tests only compile:
# the client DLLs (scripts/build-windows-clients.sh), then, unless --no-qt, Qt for
# Windows (scripts/build-qt-windows.sh); for i686, and for x86_64 too where the kernel
# cannot run 32-bit programs. At the lowest priority: scripts/test.sh runs it in the
# background. Each part's time goes to TIMES.
#   scripts/windows-prerequisites.sh TIMES [--no-qt]
set -euo pipefail
cd "$(dirname "$0")/.."
times=${1:?usage: $0 TIMES [--no-qt]}
qt=yes
[ "${2:-}" = --no-qt ] && qt=no
renice -n 19 $$ >/dev/null
# The Windows packages first (the MinGW compilers, Wine, Debian's source index):
# scripts/test.sh installs only the Linux ones before its first build.
t=$SECONDS
scripts/install-windows-deps.sh
printf '%-56s %5d s\n' "Windows packages" $((SECONDS - t)) >>"$times"
archs=(i686)
[ "$(scripts/windows-arch.sh)" = 64 ] && archs+=(x86_64)
scratch=$(mktemp -d /tmp/brivel-prerequisites-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for a in "${archs[@]}"; do
  t=$SECONDS
  scripts/build-windows-clients.sh "$a" "$scratch/$a"
  printf '%-56s %5d s\n' "client DLLs ($a)" $((SECONDS - t)) >>"$times"
done
[ $qt = yes ] || exit 0
# Where 64-bit Wine runs the tests, its Qt first: the 32-bit one is only built and
# checked, last, by scripts/test-windows-wizard.sh.
qt_archs=("${archs[@]}")
[ ${#archs[@]} = 2 ] && qt_archs=(x86_64 i686)
for a in "${qt_archs[@]}"; do
  t=$SECONDS
  scripts/build-qt-windows.sh "$a" >/dev/null
  printf '%-56s %5d s\n' "Qt for Windows ($a)" $((SECONDS - t)) >>"$times"
done
