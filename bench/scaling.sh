#!/usr/bin/env bash
# bench/scaling.sh: how the floor's and lumquist's time and peak memory grow
# with the number of files and with the size of one file. Run bench/run.sh
# first: this uses its build and corpus (same settings: BENCH_DIR, BENCH_OUT,
# BENCH_RUNS).
#   count  the first 100, 300 and 1,000 camera-size files in one process
#   size   20 large files uncut (about 10 MB), and cut inside their scan
#          data to 1 and 5 MiB and closed with FF D9 (only the primary
#          image shrinks; lumquist does not decode the scan)
#   sparse one file of 100 MiB, one of 1 GiB and one of 4 GiB + 1 MiB: a
#          camera-size file followed by zeros (truncate, so they take no
#          disk where the file system keeps holes), made once and kept in
#          $BENCH_DIR/sparse; -P, -I and --list of each. Past 64 MiB
#          lumquist reads no file whole: -P copies the primary image from
#          the file, so its peak memory should not grow with the file, and
#          -I and --list should cost what they cost on a small file.
# A sparse -P row writes its file's size (up to 4 GiB) into
# $BENCH_DIR/sparse/out, on the inputs' file system (where the kernel copies
# between the two files), and deletes it after every run: it runs only while
# `df` shows that size and 1 GiB more free there, and takes
# BENCH_SPARSE_RUNS timed runs (default 3) after one warm-up. A size the file
# system cannot hold (FAT's 4 GiB) or whose output does not fit is skipped,
# with the reason in the table. Their -I and --list rows, and those of the
# camera-size file they begin with, take BENCH_HEAD_RUNS runs (default 50)
# without a shell (hyperfine -N). BENCH_NO_SPARSE=1 skips the sparse rows.
# Table to the terminal and to $BENCH_DIR/scaling.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(cd "${BENCH_DIR:-$root/build/bench}" && pwd)
out=${BENCH_OUT:-$work/out}
runs=${BENCH_RUNS:-10}
sparse_runs=${BENCH_SPARSE_RUNS:-3}
head_runs=${BENCH_HEAD_RUNS:-50}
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

# row LABEL FILES...: one table row for floor and lumquist over FILES, all
# outputs; FLOOR_OPTIONS and LUMQUIST_OPTIONS (a selection), WARMUP, RUNS and
# NO_SHELL (hyperfine -N, for rows of a few milliseconds) set before the call
# change that row only.
row() {
  local label=$1
  shift
  local json=$work/scale.json list
  local floor_options=${FLOOR_OPTIONS:-} lumquist_options=${LUMQUIST_OPTIONS:-} n=${RUNS:-$runs}
  local shell=()
  [[ -z ${NO_SHELL:-} ]] || shell=(-N)
  printf -v list "'%s' " "$@"
  hyperfine "${shell[@]}" --style none --warmup "${WARMUP:-2}" --runs "$n" --prepare "$prepare" --cleanup "$prepare" \
    --export-json "$json" -n floor "'$floor' $floor_options -o '$dest' $list" \
    -n lumquist "'$lumquist' -w $lumquist_options -o '$dest' $list" >/dev/null
  local rss=()
  for tool in "$floor $floor_options -o" "$lumquist -w $lumquist_options -o"; do
    "$prepare"
    # shellcheck disable=SC2086
    rss+=("$(/usr/bin/time -v $tool "$dest" "$@" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ { print $2 }')")
  done
  "$prepare"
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

# skip LABEL WHY: a table row for a row that was not run.
skip() {
  echo "| $1 | skipped: $2 | | | | |" >> "$table"
  tail -n1 "$table"
}

if [[ -n ${BENCH_NO_SPARSE:-} ]]; then
  skip "sparse files of 100 MiB to 4 GiB + 1 MiB" "BENCH_NO_SPARSE is set"
else
  sparse=$work/sparse
  mkdir -p "$sparse"
  dest=$sparse/out
  printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s" && sync\n' "$dest" "$dest" > "$prepare"
  # What -I and --list cost on the small file the sparse ones begin with.
  NO_SHELL=1 RUNS=$head_runs FLOOR_OPTIONS="-l" LUMQUIST_OPTIONS="--list" row "one camera-size file, --list" "${camera[0]}"
  NO_SHELL=1 RUNS=$head_runs FLOOR_OPTIONS="-O i" LUMQUIST_OPTIONS="-I" row "one camera-size file, -I" "${camera[0]}"
  for entry in "100MiB 100 MiB $((100 << 20))" "1GiB 1 GiB $((1 << 30))" "4GiB1MiB 4 GiB + 1 MiB $(((4 << 30) + (1 << 20)))"; do
    name=${entry%% *} bytes=${entry##* } size=${entry#* }
    size=${size% *}
    file=$sparse/$name.jpg
    if [[ ! -f $file || $(stat -c %s "$file") != "$bytes" ]] || ! cmp -s -n "$(stat -c %s "${camera[0]}")" "$file" "${camera[0]}"; then
      rm -f "$file"
      if ! { cp "${camera[0]}" "$file" && truncate -s "$bytes" "$file"; } 2>"$work/sparse.err"; then
        rm -f "$file"
        skip "one file of $size (sparse)" "the file system cannot hold it ($(tr '\n' ' ' < "$work/sparse.err"))"
        continue
      fi
    fi
    NO_SHELL=1 RUNS=$head_runs FLOOR_OPTIONS="-l" LUMQUIST_OPTIONS="--list" row "one file of $size (sparse), --list" "$file"
    NO_SHELL=1 RUNS=$head_runs FLOOR_OPTIONS="-O i" LUMQUIST_OPTIONS="-I" row "one file of $size (sparse), -I" "$file"
    free=$(df -P -B1 "$sparse" | awk 'NR == 2 { print $4 }')
    if ((free < bytes + (1 << 30))); then
      skip "one file of $size (sparse), -P" "$((free >> 20)) MiB free in $sparse, $(((bytes >> 20) + 1024)) MiB wanted"
      continue
    fi
    FLOOR_OPTIONS="-O p" LUMQUIST_OPTIONS="-P" WARMUP=1 RUNS=$sparse_runs row "one file of $size (sparse), -P" "$file"
  done
  rm -rf "$dest"
fi
echo "table written to $table"
