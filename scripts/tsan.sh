#!/usr/bin/env bash
# Builds the driver unit tests, the command-line tests and the program with
# ThreadSanitizer (the `tsan` preset, warnings as errors) and runs those tests
# under it. Any data race or lock-order report ends its test, and so fails
# this script.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test

cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
