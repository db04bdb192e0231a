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
#   cores   the camera batch on every online processor: lumquist -J 0 against
#           the parallel floor (bench/io_floor.c -j, one thread a processor)
#   sync    the first 100 camera-size files with and without --sync (its own table)
#   outputs each output alone, --list and all outputs against the floor of the
#           same selection, warm and cold (bench/outputs.sh; its own tables)
# Each group times the I/O floor, the floor that publishes its outputs as
# lumquist does (-W: unnamed in the folder, linked to the name once whole)
# and lumquist (all outputs) side by side in alternating rounds
# (bench/rounds.sh: every command in every round, their order rotated from
# round to round, the output folder emptied and `sync` run before every run;
# a row is judged by the median of the rounds' ratios, printed with the
# lowest and highest round). A shared machine now and then makes a run that
# writes half a gigabyte of new page cache many times slower whichever
# program runs, so times taken one command after the other would judge the
# luck of the moment. Then the work a peer can do as well, one output at a
# time: lumquist -S against exiftool's PreviewImage, -A against its
# AudioStream, -T against exiv2's thumbnail (each side in one block: the
# peers are many times slower, and the verdict has that much room), and
# checks that both wrote the same bytes (bench/same_bytes.py). Peak memory
# comes from /usr/bin/time -v. The tables, with the machine's state (load
# average before and after, processors), go to the terminal and to
# $BENCH_DIR/results.md in Markdown; hyperfine's JSON to $BENCH_DIR/rounds/
# and $BENCH_DIR/*.json. The exit status is 1 when a peer wrote other bytes.
#
# Settings (environment): BENCH_DIR (default build/bench: corpus, JSON, table),
# BENCH_OUT (output folder, default $BENCH_DIR/out; put it on tmpfs to take the
# disk out), BENCH_ROUNDS (rounds of a row, default 6), BENCH_RUNS (timed runs
# of each command in a round on a batch, default 3; one file takes 7 times as
# many, one large file twice as many), BENCH_PIN (a taskset CPU list to pin the
# rows' commands to but the cores row's, say 2; default none), BENCH_TARGET_FLOOR (floor-W, the
# default, or floor: the floor the targets are against),
# BENCH_PEER_RUNS (default 3, at most 2 on the camera batch), BENCH_NO_PEERS=1 to skip the peers,
# BENCH_SYNC_ROUNDS (default 4, of 2 runs), BENCH_NO_INSTALL=1 to install
# nothing, BENCH_NO_OUTPUTS=1 to skip bench/outputs.sh (whose own settings
# pass through), LUMQUIST_JOBS (the build's parallel jobs, default the cores,
# at most 8). About 16 minutes in all on the machine of docs/performance.md,
# bench/outputs.sh 10 of them.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/rounds.sh
source "$root/bench/rounds.sh"
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
n_rounds=${BENCH_ROUNDS:-6}
runs=${BENCH_RUNS:-3}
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
  "$root/bench/install_packages.sh" "${missing[@]}"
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
jobs=${LUMQUIST_JOBS:-$(nproc)}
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
mkdir -p "$work/rounds"
# hyperfine -N splits its commands at spaces.
[[ $work$out != *' '* ]] || { echo "bench: BENCH_DIR and BENCH_OUT must hold no space" >&2; exit 1; }
camera_files=$(printf '%s ' "$camera_dir"/*.jpg)
large_files=$(printf '%s ' "$large_dir"/*.jpg)
pin=
[[ -z ${BENCH_PIN:-} ]] || pin="taskset -c $BENCH_PIN "

# cmd GROUP TOOL: the command line of TOOL for GROUP (the rows' without a
# shell, the peers' run by sh).
cmd() {
  local files
  case $1 in
    camera | cores) files=$camera_files ;;
    large) files=$large_files ;;
    single) files=$single ;;
    single-large) files=$single_large ;;
  esac
  case $2 in
    floor) echo "$pin$floor -o $dest $files" ;;
    floor-W) echo "$pin$floor -W -o $dest $files" ;;
    lumquist) echo "$pin$lumquist -w -o $dest $files" ;;
    # cores: every online processor, lumquist's workers and the parallel
    # floor's threads (bench/io_floor.c -j), into one folder; never pinned.
    floor-cores) echo "$floor -j $(nproc) -o $dest $files" ;;
    floor-W-cores) echo "$floor -W -j $(nproc) -o $dest $files" ;;
    lumquist-cores) echo "$lumquist -w -J 0 -o $dest $files" ;;
    # --- peers: the same work, one output at a time ---------------------------
    # Each peer command writes what the lumquist command beside it writes;
    # bench/same_bytes.py checks that the bytes are the same.
    lumquist-S) echo "'$lumquist' -w -S -o '$dest' $files" ;;
    lumquist-A) echo "'$lumquist' -w -A -o '$dest' $files" ;;
    lumquist-T) echo "'$lumquist' -w -T -o '$dest' $files" ;;
    exiftool-S) echo "exiftool -q -q -b -PreviewImage -w '$dest/%f_s.jpg' $files" ;;
    exiftool-A) echo "exiftool -q -q -b -AudioStream -w '$dest/%f.wav' $files" ;;
    # exiv2's one preview of these files, the IFD1 strip in a TIFF file of its
    # own (STEM-preview1.tif). Its -et writes the same file but exits with the
    # low byte of the byte count written.
    exiv2-T) echo "exiv2 -ep1 -l '$dest' $files" ;;
    # --- end of peers --------------------------------------------------------
  esac
}

# --- peers: pairs and the check of their bytes ---------------------------------
# PEER_PAIRS: lumquist's command, the peer's, the peer program, how to compare.
PEER_PAIRS=("lumquist-S exiftool-S exiftool files" "lumquist-A exiftool-A exiftool files"
            "lumquist-T exiv2-T exiv2 tiff-strip")
same_file=$work/same.tsv
: > "$same_file"
peer_status=0

# same_work GROUP: each pair once into folders of its own; their bytes compared.
same_work() {
  local group=$1 pair ours theirs peer mode verdict saved=$dest
  for pair in "${PEER_PAIRS[@]}"; do
    read -r ours theirs peer mode <<< "$pair"
    [[ " ${peers[*]} " == *" $peer "* ]] || continue
    rm -rf "$out/check" && mkdir -p "$out/check/$ours" "$out/check/$theirs"
    dest=$out/check/$ours; sh -c "$(cmd "$group" "$ours")" >/dev/null 2>&1 || true
    dest=$out/check/$theirs; sh -c "$(cmd "$group" "$theirs")" >/dev/null 2>&1 || true
    dest=$saved
    if verdict=$(python3 "$root/bench/same_bytes.py" "$mode" "$out/check/$ours" "$out/check/$theirs"); then
      printf '%s\t%s\t%s\tsame\t%s\n' "$group" "$ours" "$theirs" "$verdict" >> "$same_file"
    else
      printf '%s\t%s\t%s\tdiffer\t%s\n' "$group" "$ours" "$theirs" "$verdict" >> "$same_file"
      echo "bench: $theirs did not write what $ours wrote ($group): $verdict" >&2
      peer_status=1
    fi
  done
  rm -rf "$out/check"
}

# time_peers GROUP WARMUP RUNS PEER_RUNS SHELL...: lumquist's single outputs,
# then the peers'. Called by time_group, whose rss_tools it extends (bash's
# locals are visible to the functions called) except on the camera batch.
time_peers() {
  local group=$1 warmup=$2 n=$3 pn=$4 pair ours theirs peer mode args=() peer_args=()
  shift 4
  for pair in "${PEER_PAIRS[@]}"; do
    read -r ours theirs peer mode <<< "$pair"
    [[ " ${peers[*]} " == *" $peer "* ]] || continue
    args+=(-n "$ours" "$(cmd "$group" "$ours")")
    peer_args+=(-n "$theirs" "$(cmd "$group" "$theirs")")
    [[ $group == camera ]] || rss_tools+=("$ours" "$theirs")
  done
  rm -f "$work/$group-single.json" "$work/$group-peers.json"
  ((${#args[@]})) || return 0
  hyperfine --style basic "$@" --warmup "$warmup" --runs "$n" --prepare "$prepare" \
    --export-json "$work/$group-single.json" "${args[@]}"
  hyperfine --style basic --warmup 0 --runs "$pn" --prepare "$prepare" -i \
    --export-json "$work/$group-peers.json" "${peer_args[@]}"
  same_work "$group"
}
# --- end of peers ----------------------------------------------------------------

# time_group GROUP: floor, floor -W and lumquist in alternating rounds
# (bench/rounds.sh), then the peers; peak RSS of each.
time_group() {
  local group=$1 n=$runs pn=$peer_runs tools=(floor floor-W lumquist) rss_tools=(floor floor-W lumquist) suffix='' tool args=()
  # One file takes a few milliseconds: many more runs.
  [[ $group == single ]] && n=$((runs * 7))
  [[ $group == single-large ]] && n=$((runs * 2))
  # The peers take tens of seconds over the camera batch; their verdict does
  # not hang on a third run, nor their memory on this row.
  [[ $group == camera ]] && { ((pn <= 2)) || pn=2; }
  [[ $group == cores ]] && suffix=-cores
  for tool in "${tools[@]}"; do args+=("$tool" "$(cmd "$group" "$tool$suffix")"); done
  echo
  echo "== $group: $n_rounds rounds of $n runs"
  rounds "$work/rounds/$group" "$n_rounds" "$n" 0 "$prepare" -N "${args[@]}"
  if [[ $group != cores ]]; then
    if [[ $group == single* ]]; then time_peers "$group" 1 "$n" "$pn" -N; else time_peers "$group" 1 "$n" "$pn"; fi
  fi
  for tool in "${rss_tools[@]}"; do
    "$prepare"
    local rss
    rss=$(/usr/bin/time -v sh -c "$(cmd "$group" "$tool$suffix") >/dev/null 2>&1" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ { print $2 }')
    printf '%s\t%s\t%s\t%s\n' "$group" "$tool" "$rss" "$(find "$dest" -type f | wc -l)" >> "$rss_file"
  done
}

# The page cache warm, once: the rounds take no warm-up runs of their own.
for group in camera large; do "$prepare"; sh -c "$(cmd "$group" lumquist)" >/dev/null 2>&1 || true; done

state_before=$(machine_state)
echo "before: $state_before"
time_group camera
time_group large
time_group single
time_group single-large
time_group cores
state_after=$(machine_state)
echo "after: $state_after"

echo
python3 "$root/bench/summarize.py" "$work" "$state_before" "$state_after" "${BENCH_PIN:-}" | tee "$work/results.md"

# --- --sync ----------------------------------------------------------------------
# The cost of --sync (each output fsynced before it takes its name, its folder
# after): lumquist -w with and without it over the first 100 camera-size files,
# in a small table of its own appended to the results. BENCH_SYNC_RUNS (default 5).
sync_files=$(printf '%s ' "$camera_dir"/cam_00??.jpg "$camera_dir"/cam_0100.jpg)
echo
echo "== sync"
rounds "$work/rounds/sync" "${BENCH_SYNC_ROUNDS:-4}" 2 1 "$prepare" -N \
  lumquist "$lumquist -w -o $dest $sync_files" lumquist-sync "$lumquist -w --sync -o $dest $sync_files"
python3 - "$root/bench" "$work/rounds/sync" <<'EOF' | tee -a "$work/results.md"
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[1])
from rounds import Rounds
t = Rounds(sys.argv[2])
plain, synced = t.median("lumquist"), t.median("lumquist-sync")
print()
print(f"| 100 camera-size files, -w ({len(t.rounds)} rounds) | median wall | per file | × without --sync, rounds |")
print("|---|---:|---:|---:|")
print(f"| lumquist | {plain * 1000:.1f} ms | {plain * 10:.2f} ms | 1.00 |")
print(f"| lumquist --sync | {synced * 1000:.1f} ms | {synced * 10:.2f} ms | {t.spread('lumquist-sync', 'lumquist')} |")
EOF
# --- end of --sync ---------------------------------------------------------------

if [[ -z ${BENCH_NO_OUTPUTS:-} ]]; then
  echo
  BENCH_DIR=$work BENCH_OUT=$out "$root/bench/outputs.sh"
  { echo; cat "$work/outputs.md"; } >> "$work/results.md"
fi

echo "table written to $work/results.md"
exit "$peer_status"
