#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (the `sanitize` preset, warnings as errors) and runs the whole test suite
# under them. Any sanitizer report ends its test, and so fails this script.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build test python

cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
