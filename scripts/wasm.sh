#!/usr/bin/env bash
# Builds the library and its binding for WebAssembly with the wasm preset
# (Debian's emscripten, warnings as errors; zlib and libpng built from
# Debian's source packages by scripts/wasm-deps.sh), then the native program
# and sample generator of the ci preset, and runs the test that compares
# every part the binding gives under node with what the program writes
# (wasm_byte_identity), and the page built over it (build/wasm/web) in
# headless Chromium against the program (web_browser). The exit status is
# non-zero when any step or test fails, or when a test is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh wasm python   # python: the ci preset builds the Python module
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
scripts/wasm-deps.sh -j "$jobs"

cmake --preset wasm
cmake --build --preset wasm --parallel "$jobs"

# Only what the test runs: the program and the sample generator.
cmake --preset ci
cmake --build --preset ci --parallel "$jobs" --target lumquist lumquist-make-sample
# A skip (no module, no page, no node, no Chromium) is a failure here: this
# script built them and installed the rest.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --preset ci -R '^(wasm_byte_identity|web_browser)$' --no-tests=error | tee "$log"
! grep -q '(Skipped)' "$log" || { echo "wasm: a test of the binding or the page was skipped" >&2; exit 1; }
[ "$(grep -c 'Test #.*Passed' "$log")" -eq 2 ] || { echo "wasm: not both tests ran" >&2; exit 1; }
ls -l build/wasm/wasm/lumquist.js build/wasm/wasm/lumquist.wasm build/wasm/web/lumquist.html
