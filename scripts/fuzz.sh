#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang-14, ASan+UBSan) and
# runs each for a bounded time, starting from the generated seed corpus and a
# persistent corpus under build/fuzz/corpus/. Fails on any crash, leak,
# timeout, out-of-memory or sanitizer report; the input that caused it is
# kept under build/fuzz/artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS]   (per target, of one core; default 60)
#
# All targets run at once, on at most LUMQUIST_FUZZ_PARALLEL cores (default:
# every core, up to one per target). When there are more targets than cores
# they share them, and run SECONDS x targets / cores, so that each still gets
# about SECONDS of one core and no core idles while a last target runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=(load report edit json driver)
cores=$(nproc)
jobs=${LUMQUIST_JOBS:-$(( cores < 8 ? cores : 8 ))}
parallel=${LUMQUIST_FUZZ_PARALLEL:-$(( cores < ${#targets[@]} ? cores : ${#targets[@]} ))}
run_seconds=$seconds
if [ "$parallel" -lt "${#targets[@]}" ]; then
  run_seconds=$(( (seconds * ${#targets[@]} + parallel - 1) / parallel ))
fi

# The first N processors this process may use, as a list for taskset.
first_cpus() {
  local want=$1 list=() part
  local allowed
  allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for part in ${allowed//,/ }; do
    local from=${part%-*} to=${part#*-} cpu
    for (( cpu = from; cpu <= to && ${#list[@]} < want; cpu++ )); do list+=("$cpu"); done
  done
  local IFS=,
  echo "${list[*]}"
}
# Fewer cores than the machine has: the targets are kept on that many.
pin=()
if [ "$parallel" -lt "$cores" ] && command -v taskset >/dev/null 2>&1; then
  pin=(taskset -c "$(first_cpus "$parallel")")
fi

scripts/install-deps.sh build fuzz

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
  "${pin[@]}" "$build/fuzz/fuzz_$name" \
    -max_total_time="$run_seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="fuzz/dict/$name.dict" -artifact_prefix="$artifacts/" \
    -print_final_stats=1 "${inputs[@]}" >"$build/logs/$name.log" 2>&1
}

# Each target runs in the background; its exit status lands in logs/<name>.rc.
mkdir -p "$build/logs"
for name in "${targets[@]}"; do
  rm -f "$build/logs/$name.rc"
  ( set +e; run_target "$name"; echo $? >"$build/logs/$name.rc" ) &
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
echo "All fuzz targets ran ${run_seconds}s on $parallel cores without a finding."
