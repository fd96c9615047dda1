# Sourced by the scripts that build our code for Windows, so that the core's build
# (scripts/test-windows.sh) and the wizard's (scripts/build-windows-wizard.sh) compile
# with the same command lines and share their objects through ccache.
# windows_release_flags ARCH prints the Release build's compiler flags for ARCH:
#  - i686, the program's own platform, shipped: CMake's own -O3;
#  - x86_64 only runs the tests under 64-bit Wine and is never shipped (its Qt is
#    unoptimised too, scripts/build-qt-windows.sh): -O0, about half the compile time.
windows_release_flags() {
  case $1 in
    i686) echo "-O3 -DNDEBUG" ;;
    x86_64) echo "-O0 -DNDEBUG" ;;
    *) echo "windows_release_flags: unknown architecture $1" >&2; return 1 ;;
  esac
}
