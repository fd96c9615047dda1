#!/usr/bin/env bash
# Installs what is missing, builds, starts the throwaway test servers and runs every test:
# the normal build and its tests, the sanitizer pass (the same tests built with clang,
# AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer, and a short run of each
# fuzz target), the Qt-free core for Windows under Wine, and the whole Windows wizard
# (its folder, packages and tests under Wine). BRIVEL_SKIP_SANITIZERS=1 skips the
# sanitizer pass, BRIVEL_SKIP_WINDOWS=1 both Windows parts, BRIVEL_SKIP_WINDOWS_WIZARD=1
# the second one; each says so.
#
# What the Windows parts need and only compile is made in the background from the start,
# at the lowest priority: their packages, then the client DLLs and Qt for Windows (each
# cached in /var/cache/brivel once built), so that it takes the processor while the phases
# in front wait on servers, tests and Wine rather than after them. Every phase's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BRIVEL_BUILD_DIR:-$root/build}
asan_build=${BRIVEL_ASAN_BUILD_DIR:-$root/build-asan}
logs=$root/build-logs
started=$SECONDS
phases=()
# Processor seconds used by the programs this script has waited for (user + system):
# with the wall time, what a phase would take on a quiet machine of this size.
# `times` must run in this shell, not in a $(...) subshell, which has no children of its own.
times_file=$(mktemp /tmp/brivel-times-XXXXXX)
trap 'rm -f "$times_file"' EXIT  # until the full clean-up below takes over
cpu_seconds() {  # sets cpu
  times >"$times_file"
  cpu=$(tail -1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } printf "%d", t }')
}
cpu=0
cpu_seconds
phase_cpu=$cpu
took() {
  local line
  cpu_seconds
  line=$(printf '%-52s %5d s  (processor %5d s)' "$1" $((SECONDS - $2)) $((cpu - phase_cpu)))
  [ "$1" = all ] && line=$(printf '%-52s %5d s  (processor %5d s)' "$1" $((SECONDS - $2)) "$cpu")
  phase_cpu=$cpu
  phases+=("$line")
  echo "== $1: $((SECONDS - $2)) s" >&2
}
summary() {
  [ ${#phases[@]} -gt 0 ] || return 0
  echo "== Phases ==" >&2
  printf '  %s\n' "${phases[@]}" >&2
  local part log
  for part in core wizard; do
    log=$logs/windows-$part.log
    [ -s "$log" ] || continue
    echo "  steps of the Windows $part part:" >&2
    sed -n 's/^== \(.*\) (\([0-9]*\) s)$/\1|\2/p' "$log" |
      while IFS='|' read -r what secs; do printf '    %-54s %5d s\n' "$what" "$secs"; done >&2
  done
  if [ -s "$logs/windows-prerequisites.times" ]; then
    echo "  in the background:" >&2
    sed 's/^/    /' "$logs/windows-prerequisites.times" >&2
  fi
}

# The tools the tests drive pass non-ASCII text only under a UTF-8 locale (isql-fb's
# line editor drops it, xdotool cannot match the window's title, Wine cannot name the
# folders). Without one (no LANG, as in a fresh machine's bare root shell), C.UTF-8,
# which is always there. Tests that set a locale of their own still get theirs.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

sanitize=1
if [ "${BRIVEL_SKIP_SANITIZERS:-0}" = 1 ]; then
  echo "BRIVEL_SKIP_SANITIZERS=1: the sanitizer pass and the fuzz runs are skipped." >&2
  sanitize=0
fi
windows=1 wizard=1
[ "${BRIVEL_SKIP_WINDOWS:-0}" = 1 ] && windows=0 wizard=0
if [ "${BRIVEL_SKIP_WINDOWS_WIZARD:-0}" = 1 ]; then
  echo "BRIVEL_SKIP_WINDOWS_WIZARD=1: the Windows wizard's build, packages and tests are skipped." >&2
  wizard=0
fi

t=$SECONDS
# The Windows packages install in the background (scripts/windows-prerequisites.sh)
# while the Linux build compiles.
scripts/install-deps.sh test
took "dependencies" "$t"

# Our own builds go through ccache when it is there: a second run recompiles only what changed.
# Paths inside the clone are hashed relative to it, so a clone elsewhere hits the same objects.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  # Keys from the compiler's own dependency file (-MD, as CMake asks) rather than a
  # second preprocessor run: a miss, every compile on a new machine, costs about 7 %
  # less. Where there is no -MD, ccache falls back to its usual mode by itself.
  export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
fi
# New build folders use Ninja: with this many small test programs Make spends minutes
# on its own bookkeeping. A folder made earlier keeps its generator (CMake ignores this then).
command -v ninja >/dev/null && export CMAKE_GENERATOR=Ninja

mkdir -p "$logs"
rm -f "$logs"/windows-*.log "$logs/windows-prerequisites.times"
prerequisites_pid=
bg_pids=()
thp=/sys/kernel/mm/transparent_hugepage/enabled
thp_before=
cleanup() {
  local pid
  for pid in "${bg_pids[@]}"; do
    kill -- -"$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  done
  if [ -n "${servers:-}" ]; then
    "$root/scripts/test-servers.sh" stop "$servers" || true
    rm -rf "$servers"
  fi
  [ -z "$thp_before" ] || echo "$thp_before" >"$thp" 2>/dev/null || true
  summary
  rm -f "$times_file"
}
trap cleanup EXIT
# Killed or interrupted, the shell would otherwise die without its EXIT trap: servers
# left running and the huge-page setting below left changed.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# GCC and clang take their memory with mmap and never ask for huge pages, so under the
# kernel's usual "madvise" they get 4 KiB pages, and about a fifth of every compile goes
# to page faults and TLB misses (a Qt or test file: 7.5 s under "madvise", 6.0 s under
# "always"). For this run, where it may (root, a writable /sys), the setting is "always";
# the one before comes back at the end. BRIVEL_KEEP_THP=1 leaves it alone.
if [ "${BRIVEL_KEEP_THP:-0}" != 1 ] && [ -w "$thp" ]; then
  thp_before=$(sed -n 's/.*\[\(.*\)\].*/\1/p' "$thp")
  if [ -n "$thp_before" ] && [ "$thp_before" != always ] && echo always >"$thp" 2>/dev/null; then
    echo "Transparent huge pages: \"always\" for this run, \"$thp_before\" again at the end (BRIVEL_KEEP_THP=1 leaves it)." >&2
  else
    thp_before=
  fi
fi

if [ $windows = 1 ]; then
  # In a session of its own, so that the cleanup ends its compilers too.
  setsid -w scripts/windows-prerequisites.sh "$logs/windows-prerequisites.times" \
    $([ $wizard = 1 ] || echo --no-qt) >"$logs/windows-prerequisites.log" 2>&1 &
  prerequisites_pid=$!
  bg_pids+=("$prerequisites_pid")
  echo "Building what the Windows parts need in the background (log: $logs/windows-prerequisites.log)." >&2
fi
wait_prerequisites() {
  [ -n "$prerequisites_pid" ] || return 0
  local t=$SECONDS rc=0
  wait "$prerequisites_pid" || rc=$?
  prerequisites_pid=
  took "waiting for the background builds" "$t"
  if [ $rc -ne 0 ]; then
    tail -40 "$logs/windows-prerequisites.log" >&2
    echo "Installing the Windows packages or building Qt for Windows or the client DLLs failed (log: $logs/windows-prerequisites.log)" >&2
    exit 1
  fi
}

t=$SECONDS
# Tests ON explicitly: scripts/run.sh leaves BRIVEL_BUILD_TESTS=OFF in the same build folder's cache.
# Debug information of lines and functions only (-g1): a backtrace still names every
# frame, and GCC compiles the tests about a fifth faster than with full -g.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEL_BUILD_TESTS=ON -DBRIVEL_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
cmake --build "$build" -j"$(nproc)"
took "build" "$t"

if [ $sanitize = 1 ]; then
  t=$SECONDS
  # -O0: a third less compile time than -O1, and the tests wait on servers, not on the
  # processor. The fuzz targets stay optimised (tests/fuzz).
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$asan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVEL_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DBRIVEL_SANITIZE=ON -DBRIVEL_BUILD_FUZZ=ON -DBRIVEL_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$asan_build" -j"$(nproc)"
  took "sanitizer build" "$t"
fi

t=$SECONDS
servers=$(mktemp -d /tmp/brivel-servers-XXXXXX)
chmod 755 "$servers"
scripts/test-servers.sh start "$servers"
set -a
# shellcheck disable=SC1091
. "$servers/servers.env"
set +a
took "test servers" "$t"

status=0
t=$SECONDS
# The window-manager test (openbox on Xvfb) is left out: on a loaded machine the frame
# sometimes arrives in an intermediate state and it fails; run it with
#   (cd build && ctest -L window_manager)
echo "Left out: gui_window_manager (ctest -L window_manager runs it)." >&2
(cd "$build" && ctest --output-on-failure --no-tests=error -j2 -LE '^window_manager$' "$@") || status=1
took "tests" "$t"

if [ $sanitize = 1 ]; then
  # Against the same servers. The package test is left to the normal build: it
  # checks the packages and their installation, not the program's memory.
  t=$SECONDS
  (
    # shellcheck source=scripts/sanitizer-env.sh
    . scripts/sanitizer-env.sh
    export BRIVEL_FUZZ_SECONDS=${BRIVEL_FUZZ_SECONDS:-20}
    cd "$asan_build" && ctest --output-on-failure --no-tests=ignore -j2 -LE '^(package|window_manager)$' "$@"
  ) || status=1
  took "sanitizer pass (fuzz targets ${BRIVEL_FUZZ_SECONDS:-20} s each)" "$t"
fi

# The Qt-free core built for Windows and tested under Wine, its adapters against the
# same servers.
if [ $windows = 1 ]; then
  t=$SECONDS
  scripts/test-windows.sh 2>&1 | tee "$logs/windows-core.log" || status=1
  took "Windows core build and tests" "$t"
else
  echo "BRIVEL_SKIP_WINDOWS=1: the Windows builds and their tests under Wine are skipped." >&2
fi
# The whole wizard for Windows (Qt for Windows built from Debian's source, or its
# cache), its folder, its packages and its tests under Wine.
# Not waiting for the background builds first: the wizard part waits for each Qt when
# it needs it (scripts/build-qt-windows.sh takes a lock), and on a kernel without
# 32-bit support its 64-bit tests run under Wine while the 32-bit Qt is still building.
if [ $wizard = 1 ]; then
  t=$SECONDS
  scripts/test-windows-wizard.sh 2>&1 | tee "$logs/windows-wizard.log" || status=1
  took "Windows wizard build, packages and tests" "$t"
fi
wait_prerequisites

took "all" "$started"
if [ $status -ne 0 ]; then
  echo "Some tests failed (see above)." >&2
fi
exit $status
