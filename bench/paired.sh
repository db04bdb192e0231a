#!/usr/bin/env bash
# bench/paired.sh: two commands timed in alternation, for a before/after
# comparison on a machine whose speed drifts (a shared one).
#
# Usage: bench/paired.sh [-r ROUNDS] [-n RUNS] 'COMMAND A' 'COMMAND B'
#
# Each round times A and then B (every other round B first) with hyperfine,
# RUNS timed runs each after one warm-up; before every run the output folder
# $OUT is emptied and `sync` writes back what the run before left dirty.
# The commands run under sh with OUT set, so they write into "$OUT":
#
#   bench/paired.sh -r 8 "old/lumquist -w -o \"\$OUT\" build/bench/corpus/camera/*.jpg" \
#                        "new/lumquist -w -o \"\$OUT\" build/bench/corpus/camera/*.jpg"
#
# Prints each command's median wall time over all runs, the ratio B/A of the
# medians, the median of the rounds' ratios and the CPU time (user + system)
# of each. Settings (environment): OUT (default
# build/bench/out/paired); PREPARE, a shell command run before every run in
# place of the emptying (to time runs over an existing archive, say).
set -euo pipefail

rounds=8 runs=3
while getopts r:n: opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    n) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(($# == 2)) || { sed -n '4p' "$0" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "paired: hyperfine is needed (apt-get install hyperfine)" >&2; exit 1; }

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export OUT=${OUT:-$root/build/bench/out/paired}
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prepare=${PREPARE:-"rm -rf '$OUT' && mkdir -p '$OUT' && sync"}

for ((round = 1; round <= rounds; ++round)); do
  order=(a b)
  ((round % 2)) || order=(b a)
  for which in "${order[@]}"; do
    [[ $which == a ]] && cmd=$1 || cmd=$2
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
      --export-json "$work/$which-$round.json" "$cmd" >/dev/null
  done
done

python3 - "$work" "$rounds" <<'EOF'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def result(which, r):
    with open(f"{work}/{which}-{r}.json") as f:
        return json.load(f)["results"][0]
def times(which, r):
    return result(which, r)["times"]
def cpu(which, r):
    return result(which, r)["user"] + result(which, r)["system"]
a = [t for r in range(1, rounds + 1) for t in times("a", r)]
b = [t for r in range(1, rounds + 1) for t in times("b", r)]
ratios = [statistics.median(times("b", r)) / statistics.median(times("a", r)) for r in range(1, rounds + 1)]
ma, mb = statistics.median(a), statistics.median(b)
print(f"A: median {ma * 1000:.1f} ms over {len(a)} runs (min {min(a) * 1000:.1f}, max {max(a) * 1000:.1f})")
print(f"B: median {mb * 1000:.1f} ms over {len(b)} runs (min {min(b) * 1000:.1f}, max {max(b) * 1000:.1f})")
print(f"B/A: {mb / ma:.3f} (medians); rounds {statistics.median(ratios):.3f} median, "
      f"{min(ratios):.3f} to {max(ratios):.3f}")
ca = statistics.median(cpu("a", r) for r in range(1, rounds + 1))
cb = statistics.median(cpu("b", r) for r in range(1, rounds + 1))
print(f"CPU (user + system, median of the rounds' means): A {ca * 1000:.1f} ms, B {cb * 1000:.1f} ms, B/A {cb / ca:.3f}")
EOF
