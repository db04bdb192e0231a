#!/usr/bin/env bash
# Builds lumquist for Windows with the windows preset (mingw-w64, warnings as
# errors) and runs its test suite under wine; then makes the Windows zip
# (`cmake --workflow --preset windows`), which the Linux suite's windows_zip
# test unpacks. The exit status is non-zero when any step or any test fails.
#
# wine runs in a prefix of this run's own, in a temporary folder removed at
# the end, with one wineserver kept for the whole run, no debug channels and
# no display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
scripts/windows-deps.sh -j "$jobs"

cmake --preset windows
cmake --build --preset windows --parallel "$jobs"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# One wineserver for the whole run, so that no test program pays for
# starting one; the prefix is made once, before the first test.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

ctest --preset windows --parallel "$jobs"

cmake --workflow --preset windows
