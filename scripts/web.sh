#!/usr/bin/env bash
# Builds the page that takes a card's photos apart in the browser, then
# serves it on this computer alone (127.0.0.1) until Ctrl-C:
#
#   scripts/web.sh [--build-only] [--port PORT]     # PORT 8000 unless given
#
# The build is the wasm preset's (Debian's emscripten; zlib and libpng from
# Debian's source packages, as scripts/wasm.sh does): build/wasm/web holds
# index.html with its scripts, and lumquist.html, the same page in one file
# that works opened from disk and may be copied anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only|--no-serve) serve=0 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    *) echo "usage: scripts/web.sh [--build-only] [--port PORT]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh wasm
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
scripts/wasm-deps.sh -j "$jobs"
cmake --preset wasm
cmake --build --preset wasm --parallel "$jobs"

page=build/wasm/web
echo "The page: $page/index.html (served), $page/lumquist.html (one file, opens from disk)"
[ "$serve" -eq 1 ] || exit 0
echo "Serving it on this computer alone; open the address below, Ctrl-C stops it."
exec python3 web/serve.py "$page" "$port"
