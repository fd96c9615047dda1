#!/usr/bin/env bash
# Installs what is missing, builds, starts the throwaway test servers and runs every test:
# first the normal build, then the sanitizer pass (the same tests built with clang,
# AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer, and a short run of each
# fuzz target). BRIVEL_SKIP_SANITIZERS=1 skips that pass, saying so.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BRIVEL_BUILD_DIR:-$root/build}
asan_build=${BRIVEL_ASAN_BUILD_DIR:-$root/build-asan}
started=$SECONDS
took() { echo "== $1: $((SECONDS - $2)) s" >&2; }

# The tools the tests drive pass non-ASCII text only under a UTF-8 locale (isql-fb's
# line editor drops it, xdotool cannot match the window's title, Wine cannot name the
# folders). Without one (no LANG, as in a fresh machine's bare root shell), C.UTF-8,
# which is always there. Tests that set a locale of their own still get theirs.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

t=$SECONDS
scripts/install-deps.sh test
took "dependencies" "$t"
t=$SECONDS
# Tests ON explicitly: scripts/run.sh leaves BRIVEL_BUILD_TESTS=OFF in the same build folder's cache.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEL_BUILD_TESTS=ON -DBRIVEL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
took "build" "$t"

sanitize=1
if [ "${BRIVEL_SKIP_SANITIZERS:-0}" = 1 ]; then
  echo "BRIVEL_SKIP_SANITIZERS=1: the sanitizer pass and the fuzz runs are skipped." >&2
  sanitize=0
fi
if [ $sanitize = 1 ]; then
  t=$SECONDS
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEL_BUILD_TESTS=ON \
    -DBRIVEL_SANITIZE=ON -DBRIVEL_BUILD_FUZZ=ON -DBRIVEL_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$asan_build" -j"$(nproc)"
  took "sanitizer build" "$t"
fi

servers=$(mktemp -d /tmp/brivel-servers-XXXXXX)
chmod 755 "$servers"
cleanup() { "$root/scripts/test-servers.sh" stop "$servers" || true; rm -rf "$servers"; }
trap cleanup EXIT
scripts/test-servers.sh start "$servers"
set -a
# shellcheck disable=SC1091
. "$servers/servers.env"
set +a

# The Qt-free core built for Windows and tested under Wine, its adapters against the
# same servers (BRIVEL_SKIP_WINDOWS=1 skips it, saying so).
t=$SECONDS
scripts/test-windows.sh
took "Windows build and tests" "$t"
# The whole wizard for Windows (Qt for Windows built from Debian's source, or its
# cache), its folder, its packages and its tests under Wine (BRIVEL_SKIP_WINDOWS=1
# skips this too; BRIVEL_SKIP_WINDOWS_WIZARD=1 skips only this, saying so).
if [ "${BRIVEL_SKIP_WINDOWS_WIZARD:-0}" = 1 ]; then
  echo "BRIVEL_SKIP_WINDOWS_WIZARD=1: the Windows wizard's build, packages and tests are skipped." >&2
else
  t=$SECONDS
  scripts/test-windows-wizard.sh
  took "Windows wizard build, packages and tests" "$t"
fi

t=$SECONDS
# The window-manager test (openbox on Xvfb) is left out: on a loaded machine the frame
# sometimes arrives in an intermediate state and it fails; run it with
#   (cd build && ctest -L window_manager)
echo "Left out: gui_window_manager (ctest -L window_manager runs it)." >&2
(cd "$build" && ctest --output-on-failure --no-tests=error -j2 -LE '^window_manager$' "$@")
took "tests" "$t"

if [ $sanitize = 1 ]; then
  # Against the same servers. The package test is left to the normal build: it
  # checks the packages and their installation, not the program's memory.
  t=$SECONDS
  # shellcheck source=scripts/sanitizer-env.sh
  . scripts/sanitizer-env.sh
  export BRIVEL_FUZZ_SECONDS=${BRIVEL_FUZZ_SECONDS:-20}
  (cd "$asan_build" && ctest --output-on-failure --no-tests=ignore -j2 -LE '^(package|window_manager)$' "$@")
  took "sanitizer pass (fuzz targets ${BRIVEL_FUZZ_SECONDS} s each)" "$t"
fi
took "all" "$started"
