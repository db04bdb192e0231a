#!/usr/bin/env bash
# bench/before_after.sh: the bench's rows, one lumquist against another, each
# row timed by bench/paired.sh in alternating rounds. For a change that should
# cost nothing (a restructuring): every row's ratio new / old beside the
# ratio of the old program against itself, the machine's noise.
#
# Usage: bench/before_after.sh OLD NEW [ROW...]
#
# OLD and NEW are lumquist programs or commits; a commit's release program is
# built once in a temporary worktree under /tmp and kept as
# $BENCH_DIR/before/lumquist-SHA (as bench/outputs.sh's BENCH_BEFORE). Run
# bench/run.sh (or bench/outputs.sh) first: this uses its corpus.
#
# Rows (all of them when none is named), every one with -w into an emptied
# folder unless said otherwise:
#   camera-all camera-P camera-I camera-S camera-T camera-A camera-list
#                 the 1,000 camera-size files in one process
#   large-P large-I large-all large-list
#                 the 100 large files in one process
#   tree-J1 tree-J8
#                 bench/jobs.sh's tree of 10 folders (hard links into the
#                 corpus, made here when missing), -r at -J 1 and -J 8
#   rerun         the camera batch without -w over its finished archive:
#                 every output exists (the folder is filled once, then kept)
#   noise         camera-all, OLD against itself
#   noise-ROW     any row above, OLD against itself
# A row of about a second a run takes BENCH_LONG_ROUNDS rounds of
# BENCH_LONG_RUNS runs (default 8 and 3), a shorter one BENCH_ROUNDS of
# BENCH_RUNS (default 12 and 10): the short rows are the noisy ones.
# paired.sh's report of each row goes to $BENCH_DIR/before_after/ROW.txt, the
# table to the terminal and to $BENCH_DIR/before_after.md. Settings
# (environment): BENCH_DIR, BENCH_OUT as for run.sh; LUMQUIST_JOBS (parallel
# jobs of a build, default the cores, at most 8).
# About 45 minutes for all rows on the machine of docs/performance.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
(($# >= 2)) || { sed -n '7p' "$0" >&2; exit 2; }
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
mkdir -p "$work/before_after" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)
long_rounds=${BENCH_LONG_ROUNDS:-8}
long_runs=${BENCH_LONG_RUNS:-3}
short_rounds=${BENCH_ROUNDS:-12}
short_runs=${BENCH_RUNS:-10}
jobs=${LUMQUIST_JOBS:-$(nproc)}
((jobs <= 8)) || jobs=8

# program OLD-OR-NEW: the path of a program, a commit's built when needed.
program() {
  if [[ -x $1 && ! -d $1 ]]; then
    (cd "$(dirname "$1")" && echo "$(pwd)/$(basename "$1")")
    return
  fi
  local sha tree
  sha=$(git -C "$root" rev-parse --short "$1^{commit}")
  if [[ ! -x $work/before/lumquist-$sha ]]; then
    tree=$(mktemp -d /tmp/lumquist-before.XXXXXX)
    git -C "$root" worktree add -q --detach "$tree/src" "$sha"
    (cd "$tree/src" && cmake --preset release >/dev/null && cmake --build --preset release -j "$jobs" --target lumquist >/dev/null)
    mkdir -p "$work/before"
    cp "$tree/src/build/release/src/lumquist" "$work/before/lumquist-$sha"
    git -C "$root" worktree remove --force "$tree/src"
    rm -rf "$tree"
  fi
  echo "$work/before/lumquist-$sha"
}
old=$(program "$1")
new=$(program "$2")
shift 2
rows=("$@")
((${#rows[@]})) || rows=(camera-all camera-P camera-I camera-S camera-T camera-A camera-list
  large-P large-I large-all large-list tree-J1 tree-J8 rerun noise)

camera=$work/corpus/camera
large=$work/corpus/large
[[ -f $camera/cam_1000.jpg && -f $large/big_100.jpg ]] || { echo "before_after: run bench/run.sh first" >&2; exit 1; }
[[ $work$out != *"'"* ]] || { echo "before_after: BENCH_DIR and BENCH_OUT must hold no quote" >&2; exit 1; }
# bench/jobs.sh's tree, the same links.
tree=$work/tree/DCIM
if [[ ! -f $work/tree/.made || $(cat "$work/tree/.made") != "$(cat "$work/corpus/.corpus")" ]]; then
  rm -rf "$work/tree"
  files=("$camera"/*.jpg)
  for ((i = 0; i < 1000; ++i)); do
    folder=$(printf '%s/%03dDIGIT' "$tree" $((100 + i / 100)))
    mkdir -p "$folder"
    ln "${files[i]}" "$(printf '%s/DCP_%04d.JPG' "$folder" $((i % 100 + 1)))"
  done
  cp "$work/corpus/.corpus" "$work/tree/.made"
fi

export OUT=$out/before_after
table=$work/before_after.md
{
  echo "old: $old"
  echo "new: $new"
  echo
  echo "| row | rounds × runs | old median | new median | new / old (medians) | rounds' median (lowest–highest) | CPU new / old |"
  echo "|---|---|---:|---:|---:|---:|---:|"
} > "$table"

for row in "${rows[@]}"; do
  a=$old b=$new prepare=
  [[ $row != noise ]] || row=noise-camera-all
  name=$row
  if [[ $row == noise-* ]]; then
    b=$old row=${row#noise-}
  fi
  case $row in
    camera-all) args="-w -o \"\$OUT\" '$camera'/*.jpg" ;;
    camera-P | camera-I | camera-S | camera-T | camera-A) args="-w -${row#camera-} -o \"\$OUT\" '$camera'/*.jpg" ;;
    camera-list) args="--list '$camera'/*.jpg" ;;
    large-P | large-I) args="-w -${row#large-} -o \"\$OUT\" '$large'/*.jpg" ;;
    large-all) args="-w -o \"\$OUT\" '$large'/*.jpg" ;;
    large-list) args="--list '$large'/*.jpg" ;;
    tree-J1 | tree-J8) args="-q -w -r -J ${row#tree-J} -o \"\$OUT\" '$tree'" ;;
    rerun)
      args="-o \"\$OUT\" '$camera'/*.jpg"
      # Filled once by the old program (both write the same files), then kept.
      prepare="[ -e \"\$OUT/cam_1000.wav\" ] || '$old' -q -o \"\$OUT\" '$camera'/*.jpg; sync"
      ;;
    *) echo "before_after: no row $row" >&2; exit 2 ;;
  esac
  case $row in
    camera-all | camera-P | large-P | large-all | tree-J1 | tree-J8) r=$long_rounds n=$long_runs ;;
    *) r=$short_rounds n=$short_runs ;;
  esac
  echo "== $name: $r rounds of $n runs"
  rm -rf "$OUT"
  mkdir -p "$OUT"
  PREPARE=$prepare "$root/bench/paired.sh" -r "$r" -n "$n" "'$a' $args" "'$b' $args" |
    tee "$work/before_after/$name.txt"
  python3 - "$work/before_after/$name.txt" "$name" "$r × $n" >> "$table" <<'EOF'
import re, sys
path, row, shape = sys.argv[1:]
text = open(path).read()
a = re.search(r"^A: median ([\d.]+) ms", text, re.M).group(1)
b = re.search(r"^B: median ([\d.]+) ms", text, re.M).group(1)
m = re.search(r"^B/A: ([\d.]+) \(medians\); rounds ([\d.]+) median, ([\d.]+) to ([\d.]+)", text, re.M)
cpu = re.search(r"B/A ([\d.]+)$", text, re.M).group(1)
print(f"| {row} | {shape} | {a} ms | {b} ms | {m.group(1)} | {m.group(2)} ({m.group(3)}–{m.group(4)}) | {cpu} |")
EOF
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$table"
cat "$table"
