#!/usr/bin/env bash
# bench/run.sh: lumquist against the I/O floor and against its peers.
#
# Installs hyperfine, /usr/bin/time and the peers (exiftool, exiv2) when they
# are missing, builds the release preset, makes the corpus (bench/make_corpus.sh)
# and measures, in one run:
#   camera  1,000 camera-size files in one process
#   large   100 large files in one process
#   single  one camera-size file in one invocation
#   single-large  one large file in one invocation
#   sync    the first 100 camera-size files with and without --sync (its own table)
# Each group times the I/O floor and lumquist side by side (hyperfine), then
# the peers. Peak memory comes from /usr/bin/time -v. The table goes to the
# terminal and to $BENCH_DIR/results.md; hyperfine's JSON to $BENCH_DIR/*.json.
#
# Settings (environment): BENCH_DIR (default build/bench: corpus, JSON, table),
# BENCH_OUT (output folder, default $BENCH_DIR/out; put it on tmpfs to take the
# disk out), BENCH_RUNS (timed runs of floor and lumquist per batch, default 15),
# BENCH_PEER_RUNS (default 3, at most 2 on the camera batch), BENCH_NO_PEERS=1 to skip the peers,
# BENCH_NO_INSTALL=1 to install nothing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
runs=${BENCH_RUNS:-15}
peer_runs=${BENCH_PEER_RUNS:-3}
mkdir -p "$work" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)

# --- tools -------------------------------------------------------------------
install_missing() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  if [[ -z ${BENCH_NO_PEERS:-} ]]; then
    command -v exiftool >/dev/null || missing+=(libimage-exiftool-perl)
    command -v exiv2 >/dev/null || missing+=(exiv2)
  fi
  ((${#missing[@]})) || return 0
  [[ -z ${BENCH_NO_INSTALL:-} ]] || return 0
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists are refreshed only when an install from them fails.
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null 2>&1 ||
    { "${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null; } ||
    echo "warning: could not install ${missing[*]}; going on without what is missing" >&2
}
install_missing
command -v hyperfine >/dev/null || { echo "bench: hyperfine is needed" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "bench: /usr/bin/time is needed" >&2; exit 1; }
peers=()
if [[ -z ${BENCH_NO_PEERS:-} ]]; then
  command -v exiftool >/dev/null && peers+=(exiftool)
  command -v exiv2 >/dev/null && peers+=(exiv2)
fi

# --- build and corpus ----------------------------------------------------------
jobs=$(nproc)
((jobs <= 8)) || jobs=8
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$jobs" --target lumquist lumquist-io-floor lumquist-make-sample >/dev/null)
bin=$root/build/release
lumquist=$bin/src/lumquist
floor=$bin/bench/lumquist-io-floor
generator=$(find "$bin/tools" -type f -name lumquist-make-sample -perm -u+x | head -n1)
[[ -x $lumquist && -x $floor && -n $generator ]] || { echo "bench: build incomplete" >&2; exit 1; }

"$root/bench/make_corpus.sh" "$generator" "$work/corpus"
camera_dir=$work/corpus/camera
large_dir=$work/corpus/large
single=$camera_dir/cam_0001.jpg
single_large=$large_dir/big_001.jpg

# --- measuring -----------------------------------------------------------------
dest=$out/run
# Before every timed run: an empty output folder, and no dirty pages left
# from the run before to be written back while the next one is timed.
prepare=$work/prepare.sh
printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s" && sync\n' "$dest" "$dest" > "$prepare"
chmod +x "$prepare"
rss_file=$work/rss.tsv
: > "$rss_file"

# cmd GROUP TOOL: the command line of TOOL for GROUP, run by sh.
cmd() {
  local files
  case $1 in
    camera) files="'$camera_dir'/*.jpg" ;;
    large) files="'$large_dir'/*.jpg" ;;
    single) files="'$single'" ;;
    single-large) files="'$single_large'" ;;
  esac
  case $2 in
    floor) echo "'$floor' -o '$dest' $files" ;;
    lumquist) echo "'$lumquist' -w -o '$dest' $files" ;;
    # In one process: each file's preview, its full tag dump, and a copy
    # without metadata (the nearest to the primary image).
    exiftool) echo "exiftool -b -PreviewImage -w '$dest/%f_s.jpg' -execute -a -G1 -s -w '$dest/%f.txt'" \
      "-execute -all= -o '$dest/%f_p.jpg' -common_args -q $files" ;;
    # Copies stripped of metadata in place, every preview, then all tags of all files.
    exiv2) echo "cp $files '$dest/' && exiv2 -da rm '$dest'/*.jpg; exiv2 -ep -l '$dest' $files;" \
      "exiv2 -pa $files > '$dest/tags.txt'" ;;
  esac
}

# time_group GROUP: hyperfine over floor and lumquist, then the peers; peak RSS of each.
time_group() {
  local group=$1 warmup=3 n=$runs shell=() pn=$peer_runs rss_tools=(floor lumquist "${peers[@]}")
  # One file takes a few milliseconds: no shell in between, and many more runs.
  [[ $group == single ]] && { warmup=10; n=$((runs * 5)); shell=(-N); }
  [[ $group == single-large ]] && { warmup=5; n=$((runs * 2)); shell=(-N); }
  # The peers take tens of seconds over the camera batch; their verdict does
  # not hang on a third run, nor their memory on this row.
  [[ $group == camera ]] && { ((pn <= 2)) || pn=2; rss_tools=(floor lumquist); }
  echo
  echo "== $group"
  hyperfine --style basic "${shell[@]}" --warmup "$warmup" --runs "$n" --prepare "$prepare" \
    --export-json "$work/$group.json" \
    -n floor "$(cmd "$group" floor)" -n lumquist "$(cmd "$group" lumquist)"
  if ((${#peers[@]})); then
    local args=()
    for p in "${peers[@]}"; do args+=(-n "$p" "$(cmd "$group" "$p")"); done
    hyperfine --style basic --warmup 0 --runs "$pn" --prepare "$prepare" -i \
      --export-json "$work/$group-peers.json" "${args[@]}"
  else
    rm -f "$work/$group-peers.json"
  fi
  for tool in "${rss_tools[@]}"; do
    "$prepare"
    local rss
    rss=$(/usr/bin/time -v sh -c "$(cmd "$group" "$tool") >/dev/null 2>&1" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ { print $2 }')
    printf '%s\t%s\t%s\t%s\n' "$group" "$tool" "$rss" "$(find "$dest" -type f | wc -l)" >> "$rss_file"
  done
}

time_group camera
time_group large
time_group single
time_group single-large

echo
python3 "$root/bench/summarize.py" "$work" | tee "$work/results.md"

# --- --sync ----------------------------------------------------------------------
# The cost of --sync (each output fsynced before it takes its name, its folder
# after): lumquist -w with and without it over the first 100 camera-size files,
# in a small table of its own appended to the results. BENCH_SYNC_RUNS (default 5).
sync_files=$(printf "'%s' " "$camera_dir"/cam_00??.jpg "$camera_dir"/cam_0100.jpg)
echo
echo "== sync"
hyperfine --style basic --warmup 1 --runs "${BENCH_SYNC_RUNS:-5}" --prepare "$prepare" \
  --export-json "$work/sync.json" -n lumquist "'$lumquist' -w -o '$dest' $sync_files" \
  -n "lumquist --sync" "'$lumquist' -w --sync -o '$dest' $sync_files"
python3 - "$work/sync.json" <<'EOF' | tee -a "$work/results.md"
import json, statistics, sys
with open(sys.argv[1]) as f:
    median = {r["command"]: statistics.median(r["times"]) for r in json.load(f)["results"]}
plain, synced = median["lumquist"], median["lumquist --sync"]
print()
print("| 100 camera-size files, -w | median wall | per file | × without --sync |")
print("|---|---:|---:|---:|")
print(f"| lumquist | {plain * 1000:.1f} ms | {plain * 10:.2f} ms | 1.00 |")
print(f"| lumquist --sync | {synced * 1000:.1f} ms | {synced * 10:.2f} ms | {synced / plain:.2f} |")
EOF
# --- end of --sync ---------------------------------------------------------------

echo "table written to $work/results.md"
