#!/usr/bin/env bash
# bench/outputs.sh: what each output costs, lumquist against the floor that
# does the same work (bench/io_floor.c with -O or -l). Called by bench/run.sh;
# runs alone as well.
#
# For the camera batch (1,000 camera-size files) and the large batch (100
# large files), each in one process: -P, -I, -S, -T, -A, --list and all
# outputs, lumquist against the floor of the same selection and against the
# floor that publishes its outputs as lumquist does (-W), then the peak
# memory of each (/usr/bin/time -v, one run more). A shared machine's speed
# drifts within seconds, so a row is timed in rounds (bench/rounds.sh): in
# each round every command of the row runs under hyperfine -N, one warm-up
# and then the round's runs, the commands' order rotated by one from round
# to round; the output folder is emptied and `sync` run before every run. bench/outputs_table.py judges a row by the
# median of the rounds' ratios. Then the cold-cache rows: -I, --list and all
# outputs on the large batch with the page cache dropped (sync; echo 3 >
# /proc/sys/vm/drop_caches) before every run (no warm-up), where that file is
# writable; skipped with the reason otherwise.
#
# With BENCH_BEFORE=COMMIT (say, the commit before load read only a file's
# head), that commit's release program is built once in a temporary worktree
# under /tmp (kept as $BENCH_DIR/before/lumquist-SHA) and timed on the -I and
# all-outputs rows of the large batch beside today's.
#
# The table goes to the terminal and to $BENCH_DIR/outputs.md, hyperfine's
# JSON (one file a round) to $BENCH_DIR/outputs/. Settings (environment):
# BENCH_DIR, BENCH_OUT as for run.sh; BENCH_OUTPUT_ROUNDS (rounds of a row,
# default 6) and BENCH_OUTPUT_RUNS (timed runs of each command in a round,
# default 5); BENCH_LONG_ROUNDS and BENCH_LONG_RUNS (the same for the rows of
# about a second a run, -P and all outputs, default 6 and 3);
# BENCH_COLD_ROUNDS and BENCH_COLD_RUNS (default 6 and 2); BENCH_NO_COLD=1 to
# skip the cold rows; BENCH_TARGET_FLOOR (floor-W, the default, or floor: the
# floor the ≤ 1.15× target of a row writing files is against; --list is
# always against the plain floor); LUMQUIST_JOBS (the build's parallel jobs,
# default the cores, at most 8).
# About 9 minutes warm, 2 to 3 more cold, on the machine of docs/performance.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/rounds.sh
source "$root/bench/rounds.sh"
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
rounds=${BENCH_OUTPUT_ROUNDS:-6}
runs=${BENCH_OUTPUT_RUNS:-5}
long_rounds=${BENCH_LONG_ROUNDS:-6}
long_runs=${BENCH_LONG_RUNS:-3}
cold_rounds=${BENCH_COLD_ROUNDS:-6}
cold_runs=${BENCH_COLD_RUNS:-2}
mkdir -p "$work/outputs" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)
json=$work/outputs

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[[ -x /usr/bin/time ]] || missing+=(time)
"$root/bench/install_packages.sh" "${missing[@]}"
command -v hyperfine >/dev/null || { echo "outputs: hyperfine is needed" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "outputs: /usr/bin/time is needed" >&2; exit 1; }

jobs=${LUMQUIST_JOBS:-$(nproc)}
((jobs <= 8)) || jobs=8
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$jobs" --target lumquist lumquist-io-floor lumquist-make-sample >/dev/null)
bin=$root/build/release
lumquist=$bin/src/lumquist
floor=$bin/bench/lumquist-io-floor
generator=$(find "$bin/tools" -type f -name lumquist-make-sample -perm -u+x | head -n1)
[[ -x $lumquist && -x $floor && -n $generator ]] || { echo "outputs: build incomplete" >&2; exit 1; }
"$root/bench/make_corpus.sh" "$generator" "$work/corpus"
camera_files=$(printf '%s ' "$work"/corpus/camera/*.jpg)
large_files=$(printf '%s ' "$work"/corpus/large/*.jpg)
# hyperfine -N splits its commands at spaces.
[[ $work$out != *' '* ]] || { echo "outputs: BENCH_DIR and BENCH_OUT must hold no space" >&2; exit 1; }

before=
if [[ -n ${BENCH_BEFORE:-} ]]; then
  sha=$(git -C "$root" rev-parse --short "$BENCH_BEFORE^{commit}")
  before=$work/before/lumquist-$sha
  if [[ ! -x $before ]]; then
    tree=$(mktemp -d /tmp/lumquist-before.XXXXXX)
    git -C "$root" worktree add -q --detach "$tree/src" "$sha"
    (cd "$tree/src" && cmake --preset release >/dev/null && cmake --build --preset release -j "$jobs" --target lumquist >/dev/null)
    mkdir -p "$work/before"
    cp "$tree/src/build/release/src/lumquist" "$before"
    git -C "$root" worktree remove --force "$tree/src"
    rm -rf "$tree"
  fi
fi

dest=$out/outputs
# hyperfine -N runs the preparation without a shell too: scripts.
prepare=$json/prepare.sh
cold_prepare=$json/prepare-cold.sh
printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s" && sync\n' "$dest" "$dest" > "$prepare"
printf '#!/bin/sh\n"%s" && echo 3 > /proc/sys/vm/drop_caches\n' "$prepare" > "$cold_prepare"
chmod +x "$prepare" "$cold_prepare"
rss_file=$json/rss.tsv
: > "$rss_file"

# ROWS: the name of a row, lumquist's options, the floor's.
ROWS=("P -P|-O p" "I -I|-O i" "S -S|-O s" "T -T|-O t" "A -A|-O a" "list --list|-l" "all |")
# The rows lasting about a second each run.
LONG_ROWS=" camera-P camera-all large-P large-all "

# time_row GROUP ROW PREPARE ROUNDS RUNS KIND [BEFORE]: floor, floor -W, lumquist
# (and the program before, when given) with one selection, ROUNDS rounds of RUNS
# runs each, into $json/KIND-GROUP-ROW-rROUND.json.
time_row() {
  local group=$1 row=$2 prep=$3 n_rounds=$4 n=$5 kind=$6 old=${7:-}
  local files entry name ours theirs pairs warmup
  [[ $group == camera ]] && files=$camera_files || files=$large_files
  for entry in "${ROWS[@]}"; do
    name=${entry%% *}
    [[ $name == "$row" ]] || continue
    entry=${entry#* }
    ours=${entry%%|*} theirs=${entry#*|}
  done
  pairs=(floor "$floor $theirs -o $dest $files")
  [[ $row == list ]] || pairs+=(floor-W "$floor -W $theirs -o $dest $files")
  pairs+=(lumquist "$lumquist -w $ours -o $dest $files")
  [[ -z $old ]] || pairs+=(before "$old -w $ours -o $dest $files")
  # A cold run starts from a dropped cache whatever ran before it: no warm-up.
  warmup=1
  [[ $kind == warm ]] || warmup=0
  echo "== $kind $group $row: $n_rounds rounds of $n runs"
  rounds "$json/$kind-$group-$row" "$n_rounds" "$n" "$warmup" "$prep" -N "${pairs[@]}"
  if [[ $kind == warm ]]; then
    local tool cmdline kib
    for tool in floor lumquist; do
      [[ $tool == floor ]] && cmdline="$floor $theirs -o $dest $files" || cmdline="$lumquist -w $ours -o $dest $files"
      "$prepare"
      # shellcheck disable=SC2086 # the paths hold no spaces (checked above)
      kib=$(/usr/bin/time -v $cmdline 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
      printf '%s\t%s\t%s\t%s\n' "$group" "$row" "$tool" "$kib" >> "$rss_file"
    done
  fi
}

state_before=$(machine_state)
rm -f "$json"/*-*.json
for group in camera large; do
  for row in P I S T A list all; do
    old=
    [[ $group == large && ( $row == I || $row == all ) ]] && old=$before
    if [[ $LONG_ROWS == *" $group-$row "* ]]; then
      time_row "$group" "$row" "$prepare" "$long_rounds" "$long_runs" warm "$old"
    else
      time_row "$group" "$row" "$prepare" "$rounds" "$runs" warm "$old"
    fi
  done
done

cold_note=
if [[ -n ${BENCH_NO_COLD:-} ]]; then
  cold_note="cold-cache rows skipped: BENCH_NO_COLD is set"
elif ! { [[ -w /proc/sys/vm/drop_caches ]] && sync && echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; then
  cold_note="cold-cache rows skipped: /proc/sys/vm/drop_caches cannot be written here (needs root outside a container)"
else
  for row in I list all; do time_row large "$row" "$cold_prepare" "$cold_rounds" "$cold_runs" cold; done
fi
[[ -z $cold_note ]] || echo "$cold_note"

{
  echo "Before: $state_before. After: $(machine_state)."
  python3 "$root/bench/outputs_table.py" "$json" "$cold_note"
} | tee "$work/outputs.md"
