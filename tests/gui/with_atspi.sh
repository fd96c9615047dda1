#!/usr/bin/env bash
# Runs a program beside an accessibility bus of its own, as a screen reader meets
# the window: a D-Bus session holding a virtual X server, openbox, the AT-SPI bus
# and its registry. Usage: with_atspi.sh PROGRAM [ARGS...]
# Anything missing is a failure: the test must not pass without the bus.
set -euo pipefail
for c in dbus-run-session Xvfb openbox xprop xdotool /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd; do
  command -v "$c" > /dev/null || { echo "$c is not installed (scripts/install-deps.sh test)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2> /dev/null ||
  { echo "python3-pyatspi is not installed (scripts/install-deps.sh test)" >&2; exit 1; }

exec dbus-run-session -- bash -c '
  set -u
  work=$(mktemp -d)
  pids=()
  cleanup() { for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; rm -rf "$work"; }
  trap cleanup EXIT
  # -displayfd: the server picks a free display itself and writes its number.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> /dev/null & pids+=($!)
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  openbox > /dev/null 2>&1 & pids+=($!)
  ready=
  for _ in $(seq 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then ready=1; break; fi
    sleep 0.1
  done
  [ -n "$ready" ] || { echo "openbox did not start within 60 s" >&2; exit 1; }
  /usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 & pids+=($!)
  sleep 1
  /usr/libexec/at-spi2-registryd > /dev/null 2>&1 & pids+=($!)
  sleep 0.5
  "$@"' with_atspi "$@"
