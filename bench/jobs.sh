#!/usr/bin/env bash
# bench/jobs.sh: how lumquist scales with -J, against the parallel floor and
# against xargs -P, and whether more jobs are ever slower.
#
# Builds the release preset, makes the corpus (bench/make_corpus.sh) and
# times, at --jobs 1, 2, 4, 8 and one per online processor, three batches of
# the 1,000 camera-size files, all five outputs of every file:
#   folder  the files named on the command line, every output into one folder
#   tree10  the same files in a card-like tree of 10 folders (DCIM/100DIGIT
#           ... DCIM/109DIGIT, the same 100 names DCP_0001.JPG ... in each)
#   tree100 the same in 100 folders of 10 (DCIM/100DIGIT ... DCIM/199DIGIT)
# (the trees are hard links into the corpus, walked with -r, each folder's
# outputs into a folder of their own), each by three commands side by side:
#   lumquist  lumquist -w -J N (-r for a tree); into one folder also
#             without -w (lumquist-no-w), which looks for each output's
#             name before it publishes it
#   floor     the parallel floor: bench/io_floor.c -W -j N, N threads reading
#             each file once and publishing the same bytes as lumquist does
#             (O_TMPFILE + linkat), taking the files interleaved across the
#             folders (-r for a tree)
#   xargs     xargs -P N running lumquist -w -J 1 on 50 files at a time (a
#             tree's 10 at a time in 100 folders), each into its folder
# Then the small batches, where more jobs must not cost more: lumquist -J 1
# against -J 0 (one job per online processor) on one camera-size file, on 10,
# and on 400 small files that are not photos of the format (-r -l over their
# folder: every one fails).
#
# Every row runs its commands in alternating rounds (bench/rounds.sh): each
# round runs every command of the row, their order rotated by one from round
# to round, after an empty output folder (its sub-folders made) and `sync`;
# a row is judged by the median of the rounds' ratios, printed with the
# lowest and highest round. Speed-ups are against the parallel floor at one
# thread of the same batch (median of all its runs), so that the three
# commands' curves share one scale. Peak memory is /usr/bin/time's maximum
# resident set size of one more run of lumquist.
#
# Results: a Markdown table with the machine's state (load average before
# and after, processors) to the terminal and to $BENCH_DIR/jobs.md, the
# curves as $BENCH_DIR/jobs.png (gnuplot, installed with apt-get when
# missing, as are hyperfine and /usr/bin/time), hyperfine's JSON as
# $BENCH_DIR/jobs/*.json. Settings (environment): BENCH_DIR (default
# build/bench), BENCH_OUT (output folder, default $BENCH_DIR/out),
# BENCH_ROUNDS (rounds of a row, default 6), BENCH_RUNS (timed runs of each
# command in a round, default 2; the small batches take 10 times as many),
# BENCH_JOBS (the --jobs values, default "1 2 4 8 $(nproc)"), BENCH_PIN (a
# taskset CPU list, say 0-7, to pin every command to; default none),
# BENCH_NO_INSTALL=1, LUMQUIST_JOBS (parallel jobs of the build, default the
# processors, at most 8). About 7 minutes with the defaults on the machine of
# docs/performance.md.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/rounds.sh
source "$root/bench/rounds.sh"
work=${BENCH_DIR:-$root/build/bench}
out=${BENCH_OUT:-$work/out}
n_rounds=${BENCH_ROUNDS:-6}
runs=${BENCH_RUNS:-2}
cores=$(nproc)
read -r -a job_counts <<< "${BENCH_JOBS:-1 2 4 8 $cores}"
mkdir -p "$work/jobs" "$out"
work=$(cd "$work" && pwd)
out=$(cd "$out" && pwd)
json=$work/jobs
[[ $work$out != *' '* ]] || { echo "jobs: BENCH_DIR and BENCH_OUT must hold no space" >&2; exit 1; }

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
  cmake --build --preset release -j "$build_jobs" --target lumquist lumquist-io-floor lumquist-make-sample >/dev/null)
bin=$root/build/release
lumquist=$bin/src/lumquist
floor=$bin/bench/lumquist-io-floor
generator=$(find "$bin/tools" -type f -name lumquist-make-sample -perm -u+x | head -n1)
"$root/bench/make_corpus.sh" "$generator" "$work/corpus"
camera=("$work"/corpus/camera/*.jpg)
((${#camera[@]} >= 1000)) || { echo "jobs: the corpus has fewer than 1,000 camera-size files" >&2; exit 1; }
pin=()
[[ -z ${BENCH_PIN:-} ]] || pin=(taskset -c "$BENCH_PIN")

# The trees: hard links, so that they cost no disk and their files are the
# corpus's own, in the page cache already. TREE FOLDERS: $work/TREE/DCIM.
make_tree() {
  local tree=$work/$1 folders=$2 i folder per
  per=$((1000 / folders))
  [[ -f $tree/.made && $(cat "$tree/.made") == "$(cat "$work/corpus/.corpus")" ]] && return 0
  rm -rf "$tree"
  for ((i = 0; i < 1000; ++i)); do
    folder=$(printf '%s/DCIM/%03dDIGIT' "$tree" $((100 + i / per)))
    mkdir -p "$folder"
    ln "${camera[i]}" "$(printf '%s/DCP_%04d.JPG' "$folder" $((i % per + 1)))"
  done
  cp "$work/corpus/.corpus" "$tree/.made"
}
make_tree tree10 10
make_tree tree100 100

# The small batches: one file, ten, and 400 small files that are no photos
# of the format (a JPEG start and then nothing lumquist can take apart).
small=$work/small
if [[ ! -f $small/.made ]]; then
  rm -rf "$small" && mkdir -p "$small/one" "$small/ten" "$small/failing"
  ln "${camera[0]}" "$small/one/DCP_0001.JPG"
  for ((i = 0; i < 10; ++i)); do ln "${camera[i]}" "$(printf '%s/ten/DCP_%04d.JPG' "$small" $((i + 1)))"; done
  for ((i = 1; i <= 400; ++i)); do
    { printf '\xff\xd8\xff\xdb\x00\x43'; head -c $((200 + i)) /dev/zero; printf '\xff\xd9'; } > "$(printf '%s/failing/IMG_%04d.jpg' "$small" "$i")"
  done
  touch "$small/.made"
fi

dest=$out/jobs
# prepare BATCH: the script emptying the output folder before every run,
# with the tree's sub-folders made (xargs's lumquist -o needs them).
prepare() {
  local script=$json/prepare-$1.sh subs='' folder
  if [[ $1 == tree* ]]; then
    for folder in "$work/$1"/DCIM/*DIGIT; do subs+=" \"$dest/${folder##*/}\""; done
  fi
  printf '#!/bin/sh\nrm -rf "%s" && mkdir -p "%s"%s && sync\n' "$dest" "$dest" "$subs" > "$script"
  chmod +x "$script"
  echo "$script"
}

# The argument lists of xargs -L 1: "-o FOLDER FILE..." a line, up to 50 files.
xargs_list() {
  local batch=$1 list=$json/xargs-$1.txt folder name
  : > "$list"
  if [[ $batch == folder ]]; then
    for ((i = 0; i < 1000; i += 50)); do echo "-o $dest ${camera[*]:i:50}" >> "$list"; done
  else
    for folder in "$work/$batch"/DCIM/*DIGIT; do
      name=${folder##*/}
      local files=("$folder"/*.JPG)
      for ((i = 0; i < ${#files[@]}; i += 50)); do echo "-o $dest/$name ${files[*]:i:50}" >> "$list"; done
    done
  fi
  echo "$list"
}

# cmd BATCH TOOL JOBS: the command line, run without a shell.
cmd() {
  local inputs
  [[ $1 == folder ]] && inputs="${camera[*]:0:1000}" || inputs="-r $work/$1/DCIM"
  case $2 in
    lumquist) echo "${pin[*]} $lumquist -q -w -J $3 -o $dest $inputs" ;;
    lumquist-no-w) echo "${pin[*]} $lumquist -q -J $3 -o $dest $inputs" ;;
    floor) echo "${pin[*]} $floor -W -j $3 -o $dest $inputs" ;;
    xargs) echo "${pin[*]} xargs -a $(xargs_list "$1") -L 1 -P $3 $lumquist -q -w -J 1" ;;
  esac
}

rss_file=$json/rss.tsv
: > "$rss_file"
# peak BATCH ROW PREPARE COMMAND: lumquist's peak memory and the files written.
peak() {
  local kib written
  "$3"
  # shellcheck disable=SC2086 # the paths hold no spaces (checked above)
  kib=$({ /usr/bin/time -v $4 2>&1 >/dev/null || true; } | awk -F': ' '/Maximum resident set size/ { print $2 }')
  written=$(find "$dest" -type f | wc -l)
  printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$kib" "$written" >> "$rss_file"
}

state_before=$(machine_state)
echo "before: $state_before"
rm -f "$json"/*-r*.json
for batch in folder tree10 tree100; do
  prep=$(prepare "$batch")
  # One warm-up run of each command: the page cache holds the corpus, and
  # the rounds need none of their own.
  for tool in lumquist floor xargs lumquist-no-w; do
    "$prep"
    sh -c "$(cmd "$batch" "$tool" "$cores")" >/dev/null 2>&1 || true
  done
  for j in "${job_counts[@]}"; do
    echo "== $batch, $j jobs: $n_rounds rounds of $runs runs"
    args=()
    for tool in lumquist floor xargs; do args+=("$tool" "$(cmd "$batch" "$tool" "$j")"); done
    [[ $batch != folder ]] || args+=(lumquist-no-w "$(cmd "$batch" lumquist-no-w "$j")")
    rounds "$json/$batch-$j" "$n_rounds" "$runs" 0 "$prep" -N "${args[@]}"
    peak "$batch" "$j" "$prep" "$(cmd "$batch" lumquist "$j")"
  done
done

prep=$(prepare small)
for batch in one ten failing; do
  [[ $batch == failing ]] && what="-r -l $small/failing" || what="-w -r -o $dest $small/$batch"
  echo "== small $batch: -J 1 against -J 0, $n_rounds rounds of $((runs * 10)) runs"
  rounds "$json/small-$batch" "$n_rounds" "$((runs * 10))" 2 "$prep" "-N -i" \
    jobs-1 "${pin[*]} $lumquist -q -J 1 $what" jobs-0 "${pin[*]} $lumquist -q -J 0 $what"
  peak "small-$batch" 1 "$prep" "$lumquist -q -J 1 $what"
  peak "small-$batch" 0 "$prep" "$lumquist -q -J 0 $what"
done
state_after=$(machine_state)
echo "after: $state_after"

python3 "$root/bench/jobs_table.py" "$json" "$state_before" "$state_after" "${BENCH_PIN:-}" "${job_counts[@]}" |
  tee "$work/jobs.md"

if command -v gnuplot >/dev/null; then
  # The y axis up to the best speed-up measured and a little more: the ideal
  # line is clipped there, not the curves.
  top=$(awk '{ for (i = 3; i <= 5; ++i) if ($i > m) m = $i } END { print int(m * 1.25) + 1 }' "$json/points.dat")
  gnuplot <<EOF
set terminal pngcairo size 1200,450 font "sans,10"
set output "$work/jobs.png"
set multiplot layout 1,3 title "1,000 camera-size files, all outputs: speed-up over the parallel floor at one thread"
set xlabel "--jobs (threads, processes)"
set key top left Left reverse
set grid
set xrange [0:$((cores + 1))]
set yrange [0:$top]
do for [b in "folder tree10 tree100"] {
  set title (b eq "folder" ? "into one folder" : b eq "tree10" ? "a tree of 10 folders, -r" : "a tree of 100 folders, -r")
  plot x title "ideal" with lines dashtype 2 linecolor rgb "#999999", \
       "$json/points.dat" using 2:(strcol(1) eq b ? \$4 : 1/0) title "parallel floor" with linespoints linewidth 2 pointtype 5, \
       "$json/points.dat" using 2:(strcol(1) eq b ? \$3 : 1/0) title "lumquist -w -J" with linespoints linewidth 2 pointtype 7, \
       "$json/points.dat" using 2:(strcol(1) eq b ? \$5 : 1/0) title "xargs -P, lumquist -w -J 1" with linespoints linewidth 2 pointtype 9
}
unset multiplot
EOF
  echo "plot written to $work/jobs.png"
fi
echo "table written to $work/jobs.md"
