#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang-14, ASan+UBSan) and
# runs each for a bounded time, starting from the generated seed corpus and a
# persistent corpus under build/fuzz/corpus/. Fails on any crash, leak,
# timeout, out-of-memory or sanitizer report; the input that caused it is
# kept under build/fuzz/artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS]   (per target, default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(load report edit json)
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
# Targets run side by side, at most this many at a time.
parallel=${LUMQUIST_FUZZ_PARALLEL:-$(( cores < ${#targets[@]} ? cores : ${#targets[@]} ))}

have_toolchain() {
  command -v clang++-14 >/dev/null 2>&1 &&
    compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null
}
if ! have_toolchain; then
  echo "Installing clang-14 and libclang-rt-14-dev"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi

cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"

build=build/fuzz
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_target() {
  local name=$1
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  # New inputs go to the first directory (the persistent corpus); the seeds
  # and the regression files are read only.
  local inputs=("$corpus" "$build/fuzz/seeds/$name")
  [ -d "fuzz/regressions/$name" ] && inputs+=("fuzz/regressions/$name")
  "$build/fuzz/fuzz_$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="fuzz/dict/$name.dict" -artifact_prefix="$artifacts/" \
    -print_final_stats=1 "${inputs[@]}" >"$build/logs/$name.log" 2>&1
}

# Runs one target in the background; its exit status lands in logs/<name>.rc.
start_target() {
  local name=$1
  rm -f "$build/logs/$name.rc"
  ( set +e; run_target "$name"; echo $? >"$build/logs/$name.rc" ) &
}

mkdir -p "$build/logs"
running=0
for name in "${targets[@]}"; do
  start_target "$name"
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for name in "${targets[@]}"; do
  rc=$(cat "$build/logs/$name.rc" 2>/dev/null || echo missing)
  [ "$rc" = 0 ] || failed+=("$name")
done

for name in "${targets[@]}"; do
  log=$build/logs/$name.log
  # The last status line: coverage, features, corpus, executions per second.
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  echo "fuzz_$name: ${status:-no status line}"
done

if [ "${#failed[@]}" -ne 0 ]; then
  for name in "${failed[@]}"; do
    echo "=== fuzz_$name failed; its log ends:"
    tail -n 60 "$build/logs/$name.log"
    ls -l "$build/artifacts/$name"
  done
  exit 1
fi
echo "All fuzz targets ran ${seconds}s without a finding."
