#!/usr/bin/env bash
# bench/jobs.sh: how lumquist scales with -J.
#
# Builds the release preset, makes the corpus (bench/make_corpus.sh) and
# times two batches at --jobs 1, 2, 4, 8 and one per online processor:
#   folder  the 1,000 camera-size files named on the command line, all
#           outputs into one folder
#   tree    the same files spread over a card-like tree of 10 folders
#           (DCIM/100DIGIT ... DCIM/109DIGIT, the same 100 names DCP_0001.JPG
#           ... in each; hard links into the corpus), walked with -r, each
#           folder's outputs into a folder of their own
# Every run writes all five outputs of every file into a fresh, empty output
# folder (hyperfine --prepare, which also syncs). Wall time is hyperfine's
# median; the speed-up is against --jobs 1 of the same batch; peak memory is
# /usr/bin/time's maximum resident set size of one more run.
#
# Results: a table to the terminal and to $BENCH_DIR/jobs.md, the curve as
# $BENCH_DIR/jobs.png (gnuplot, installed with apt-get when missing, as are
# hyperfine and /usr/bin/time), hyperfine's JSON as $BENCH_DIR/jobs-*.json.
# Settings (environment): BENCH_DIR (default build/bench), BENCH_OUT (output
# folder, default $BENCH_DIR/out), BENCH_RUNS (timed runs per row, default 10),
# BENCH_JOBS (the --jobs values, default "1 2 4 8 $(nproc)"), BENCH_NO_INSTALL=1,
# LUMQUIST_JOBS (parallel jobs of the build, default the processors, at most 8).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
runs=${BENCH_RUNS:-10}
cores=$(nproc)
read -r -a job_counts <<< "${BENCH_JOBS:-1 2 4 8 $cores}"
mkdir -p "$work" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)

install_missing() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
  "$root/bench/install_packages.sh" "${missing[@]}"
}
install_missing
command -v hyperfine >/dev/null || { echo "jobs: hyperfine is needed" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "jobs: /usr/bin/time is needed" >&2; exit 1; }

build_jobs=${LUMQUIST_JOBS:-$cores}
((build_jobs <= 8)) || build_jobs=8
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$build_jobs" --target lumquist lumquist-make-sample >/dev/null)
bin=$root/build/release
lumquist=$bin/src/lumquist
generator=$(find "$bin/tools" -type f -name lumquist-make-sample -perm -u+x | head -n1)
"$root/bench/make_corpus.sh" "$generator" "$work/corpus"
camera=("$work"/corpus/camera/*.jpg)
((${#camera[@]} >= 1000)) || { echo "jobs: the corpus has fewer than 1,000 camera-size files" >&2; exit 1; }

# The tree: hard links, so that it costs no disk and its files are the
# corpus's own, in the page cache already.
tree=$work/tree/DCIM
if [[ ! -f $work/tree/.made || $(cat "$work/tree/.made") != "$(cat "$work/corpus/.corpus")" ]]; then
  rm -rf "$work/tree"
  for ((i = 0; i < 1000; ++i)); do
    folder=$(printf '%s/%03dDIGIT' "$tree" $((100 + i / 100)))
    mkdir -p "$folder"
    ln "${camera[i]}" "$(printf '%s/DCP_%04d.JPG' "$folder" $((i % 100 + 1)))"
  done
  cp "$work/corpus/.corpus" "$work/tree/.made"
fi

dest=$out/jobs
prepare=$work/prepare-jobs.sh
printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s" && sync\n' "$dest" "$dest" > "$prepare"
chmod +x "$prepare"
printf -v files "'%s' " "${camera[@]:0:1000}"

cmd() {  # cmd BATCH JOBS
  case $1 in
    folder) echo "'$lumquist' -q -J $2 -o '$dest' $files" ;;
    tree) echo "'$lumquist' -q -r -J $2 -o '$dest' '$tree'" ;;
  esac
}

data=$work/jobs.tsv
: > "$data"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for batch in folder tree; do
  args=()
  for j in "${job_counts[@]}"; do args+=(-n "$j" "$(cmd "$batch" "$j")"); done
  echo
  echo "== $batch"
  hyperfine --style basic --warmup 2 --runs "$runs" --prepare "$prepare" \
    --export-json "$work/jobs-$batch.json" "${args[@]}"
  for j in "${job_counts[@]}"; do
    "$prepare"
    rss=$(/usr/bin/time -v sh -c "$(cmd "$batch" "$j") >/dev/null 2>&1" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ { print $2 }')
    written=$(find "$dest" -type f | wc -l)
    printf '%s\t%s\t%s\t%s\n' "$batch" "$j" "$rss" "$written" >> "$data"
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "load average after: $load_after"

python3 - "$work" "$cores" "$load_after" <<'EOF' | tee "$work/jobs.md"
import json, statistics, sys
work, cores, load = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rss = {}
for line in open(f"{work}/jobs.tsv"):
    batch, jobs, kib, written = line.split("\t")
    rss[(batch, jobs)] = (int(kib), int(written))
points = open(f"{work}/jobs-points.tsv", "w")
print(f"| batch | --jobs | median wall | fastest | speed-up | peak RSS | files written |")
print("|---|---:|---:|---:|---:|---:|---:|")
for batch in ("folder", "tree"):
    results = json.load(open(f"{work}/jobs-{batch}.json"))["results"]
    base = statistics.median(results[0]["times"])
    for r in results:
        median = statistics.median(r["times"])
        kib, written = rss[(batch, r["command"])]
        print(f"| {batch} | {r['command']} | {median * 1000:.1f} ms | {min(r['times']) * 1000:.1f} ms "
              f"| {base / median:.2f}× | {kib / 1024:.1f} MiB | {written} |")
        points.write(f"{batch}\t{r['command']}\t{base / median:.3f}\n")
print()
print(f"{cores} online processors; load average at the end {load}.")
EOF

if command -v gnuplot >/dev/null; then
  awk -F'\t' '$1 == "folder" { print $2, $3 }' "$work/jobs-points.tsv" > "$work/jobs-folder.dat"
  awk -F'\t' '$1 == "tree" { print $2, $3 }' "$work/jobs-points.tsv" > "$work/jobs-tree.dat"
  gnuplot <<EOF
set terminal pngcairo size 800,500 font "sans,11"
set output "$work/jobs.png"
set title "lumquist -J: 1,000 camera-size files, all outputs"
set xlabel "--jobs"
set ylabel "speed-up over --jobs 1"
set key top left
set grid
set xrange [0:$((cores + 1))]
set yrange [0:*]
plot x title "ideal" with lines dashtype 2 linecolor rgb "#999999", \
     "$work/jobs-folder.dat" title "into one folder" with linespoints linewidth 2 pointtype 7, \
     "$work/jobs-tree.dat" title "a tree of 10 folders, -r" with linespoints linewidth 2 pointtype 5
EOF
  echo "plot written to $work/jobs.png"
fi
echo "table written to $work/jobs.md"
