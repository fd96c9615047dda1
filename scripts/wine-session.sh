# Sourced by the scripts that run Windows programs under Wine on a display of their own.
#   wine_for_kernel    sets arch (i686, or x86_64 where the kernel cannot run 32-bit
#                      programs), wine (the loader that runs that build) and the
#                      functions winepath and wineserver, which go through it.
#   wine_prefix NAME   a throwaway prefix in /tmp/NAME-XXXXXX ($prefix), booted; it, its
#                      server and the display are gone at exit. Needs wine=(the command).
#   wine_display       a virtual display ($DISPLAY) for Wine's windows platform.
#   wine_readonly_folder  a folder of the prefix that Windows programs may not write;
#                      its Windows path in BRIVEL_READONLY_FOLDER (exported).

wine_for_kernel() {
  # Debian's wrappers (wine, winepath, wineboot, msiexec, ...) take the 32-bit loader
  # whenever wine32 is installed, whatever WINELOADER says, and its wineserver wrapper
  # the 64-bit server whenever wine64 is: every Wine tool goes through the loader
  # chosen here (winepath and wineserver below), never through those wrappers.
  if [ "$(scripts/windows-arch.sh)" = 32 ]; then
    arch=i686
    export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine
    # wine32 alone has only the 32-bit server; with wine64 beside it either serves.
    if [ -x /usr/lib/wine/wineserver32 ]; then WINESERVER=/usr/lib/wine/wineserver32
    else WINESERVER=/usr/lib/wine/wineserver64; fi
  else
    arch=x86_64
    unset WINEARCH
    export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64
  fi
  export WINESERVER
  wine=("$WINELOADER")
  [ -x "$WINELOADER" ] && [ -x "$WINESERVER" ] ||
    { echo "Wine for the $arch build is not installed ($WINELOADER, $WINESERVER)" >&2; exit 1; }
}
winepath() { "$WINELOADER" winepath "$@"; }
wineserver() { "$WINESERVER" "$@"; }

wine_cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  if [ -n "${readonly_mount:-}" ]; then umount "$readonly_mount" || true; fi
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}

wine_prefix() {  # name
  prefix=$(mktemp -d "/tmp/$1-XXXXXX")
  xvfb_pid=
  trap wine_cleanup EXIT
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine names files in the locale's character set: non-ASCII folders need UTF-8.
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  "${wine[@]}" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }
  # Wine's Tahoma, which the program takes where Segoe UI is missing: Qt finds it
  # only in the prefix's Fonts folder.
  cp /usr/share/wine/fonts/tahoma*.ttf "$prefix/drive_c/windows/Fonts/"
}

wine_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$prefix/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$prefix/display" ] && break; sleep 0.1; done
  [ -s "$prefix/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(cat "$prefix/display")
  # Wine's processes started without a display (the prefix's own) would keep their
  # desktop without one, and every window creation would fail: start them again.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# Wine honours Unix permissions, which root ignores: for root, a read-only mount
# of the folder onto itself.
wine_readonly_folder() {
  local folder=$prefix/drive_c/somente-leitura
  mkdir -p "$folder"
  chmod 555 "$folder"
  if [ "$(id -u)" -eq 0 ]; then
    mount --bind "$folder" "$folder" || { echo "cannot mount $folder" >&2; exit 1; }
    readonly_mount=$folder
    mount -o remount,ro,bind "$folder" || { echo "cannot make $folder read-only" >&2; exit 1; }
  fi
  BRIVEL_READONLY_FOLDER=$(winepath -w "$folder")
  export BRIVEL_READONLY_FOLDER
}
