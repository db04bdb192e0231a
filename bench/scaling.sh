#!/usr/bin/env bash
# bench/scaling.sh: how the floor's and lumquist's time and peak memory grow
# with the number of files and with the size of one file. Run bench/run.sh
# first: this uses its build and corpus (same settings: BENCH_DIR, BENCH_OUT,
# BENCH_RUNS).
#   count  the first 100, 300 and 1,000 camera-size files in one process
#   size   20 large files uncut (about 10 MB), and cut inside their scan
#          data to 1 and 5 MiB and closed with FF D9 (only the primary
#          image shrinks; lumquist does not decode the scan)
# Table to the terminal and to $BENCH_DIR/scaling.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(cd "${BENCH_DIR:-$root/build/bench}" && pwd)
out=${BENCH_OUT:-$work/out}
runs=${BENCH_RUNS:-10}
mkdir -p "$out"
bin=$root/build/release
lumquist=$bin/src/lumquist
floor=$bin/bench/lumquist-io-floor
camera=("$work"/corpus/camera/*.jpg)
large=("$work"/corpus/large/*.jpg)
[[ -x $lumquist && -x $floor && ${#camera[@]} -ge 1000 && ${#large[@]} -ge 20 ]] ||
  { echo "scaling: run bench/run.sh first" >&2; exit 1; }

dest=$out/scale
prepare=$work/prepare-scale.sh
printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s" && sync\n' "$dest" "$dest" > "$prepare"
chmod +x "$prepare"
sizes=$work/sizes
for mb in 1 5; do
  mkdir -p "$sizes/$mb"
  for f in "${large[@]:0:20}"; do
    cut=$sizes/$mb/$(basename "$f")
    [[ -f $cut ]] && continue
    { head -c $((mb * 1024 * 1024 - 2)) "$f"; printf '\377\331'; } > "$cut"
  done
done

table=$work/scaling.md
{
  echo "| input | floor | lumquist | × floor | floor peak RSS | lumquist peak RSS |"
  echo "|---|---:|---:|---:|---:|---:|"
} > "$table"

# row LABEL FILES...: one table row for floor and lumquist over FILES.
row() {
  local label=$1
  shift
  local json=$work/scale.json list
  printf -v list "'%s' " "$@"
  hyperfine --style none --warmup 2 --runs "$runs" --prepare "$prepare" --export-json "$json" \
    -n floor "'$floor' -o '$dest' $list" -n lumquist "'$lumquist' -w -o '$dest' $list" >/dev/null
  local rss=()
  for tool in "$floor -o" "$lumquist -w -o"; do
    "$prepare"
    # shellcheck disable=SC2086
    rss+=("$(/usr/bin/time -v $tool "$dest" "$@" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ { print $2 }')")
  done
  python3 - "$json" "$label" "${rss[@]}" >> "$table" <<'EOF'
import json, statistics, sys
path, label, rss_floor, rss_lumquist = sys.argv[1:]
t = {r["command"]: statistics.median(r["times"]) for r in json.load(open(path))["results"]}
print(f"| {label} | {t['floor'] * 1000:.1f} ms | {t['lumquist'] * 1000:.1f} ms | "
      f"{t['lumquist'] / t['floor']:.2f} | {int(rss_floor) / 1024:.1f} MiB | {int(rss_lumquist) / 1024:.1f} MiB |")
EOF
  tail -n1 "$table"
}

for n in 100 300 1000; do row "$n camera-size files" "${camera[@]:0:n}"; done
for mb in 1 5; do row "20 files of $mb MiB" "$sizes/$mb"/*.jpg; done
row "20 large files, uncut" "${large[@]:0:20}"
echo "table written to $table"
