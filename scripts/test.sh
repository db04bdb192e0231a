#!/usr/bin/env bash
# Builds everything with the ci preset (compiler warnings are errors) and runs
# the whole test suite. The exit status is ctest's: non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test python

jobs=${JOBS:-$(nproc)}
cmake --preset ci
cmake --build --preset ci --parallel "$jobs"
# The page's browser test runs in scripts/wasm.sh, which builds the page: not
# twice in .ci/run.
ctest --preset ci --parallel "$jobs" -E '^web_browser$'
