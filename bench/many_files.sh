#!/usr/bin/env bash
# bench/many_files.sh: what a run's plan costs in memory for each file it
# names.
#
# Builds the release preset and makes trees of 1,000, 100,000 and 1,000,000
# entries (folders of 1,000 in a card-like layout, DCIM/100DIGIT/DCP_0001.JPG
# ...: hard links to 20 small files that start as a JPEG does and are no
# photo of the format, so that every load fails at once and the run's memory
# is its plan's), then runs `lumquist -r -q -o OUT TREE` over each at -J 1
# and -J 0 under /usr/bin/time -v. Prints each run's maximum resident set
# size and the bytes a file above the 1,000-entry tree's.
#
# Settings (environment): BENCH_DIR (default build/bench), BENCH_MANY (the
# entry counts, default "1000 100000 1000000"; the first is the base),
# BENCH_NO_INSTALL=1, LUMQUIST_JOBS (the build's parallel jobs). The
# million-entry tree takes about a minute to make and 1 GB of inodes'
# worth of folder entries (no file data); it is kept for the next run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${BENCH_DIR:-$root/build/bench}
read -r -a counts <<< "${BENCH_MANY:-1000 100000 1000000}"
mkdir -p "$work/many"
work=$(cd "$work" && pwd)

[[ -x /usr/bin/time ]] || "$root/bench/install_packages.sh" time
[[ -x /usr/bin/time ]] || { echo "many_files: /usr/bin/time is needed" >&2; exit 1; }

build_jobs=${LUMQUIST_JOBS:-$(nproc)}
((build_jobs <= 8)) || build_jobs=8
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j "$build_jobs" --target lumquist >/dev/null)
lumquist=$root/build/release/src/lumquist

sources=$work/many/sources
if [[ ! -f $sources/.made ]]; then
  rm -rf "$sources" && mkdir -p "$sources"
  for ((i = 0; i < 20; ++i)); do
    { printf '\xff\xd8\xff\xdb\x00\x43'; head -c $((1000 + i)) /dev/zero; printf '\xff\xd9'; } > "$sources/$i.jpg"
  done
  touch "$sources/.made"
fi

# make_tree N: $work/many/N/DCIM/..., folders of 1,000 entries.
make_tree() {
  local tree=$work/many/$1
  [[ -f $tree/.made ]] && return 0
  rm -rf "$tree"
  python3 - "$sources" "$tree" "$1" <<'EOF'
import os, sys
sources, tree, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(count):
    folder = os.path.join(tree, "DCIM", "%03dDIGIT" % (100 + i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder)
    os.link(os.path.join(sources, "%d.jpg" % (i % 20)), os.path.join(folder, "DCP_%04d.JPG" % (i % 1000 + 1)))
EOF
  touch "$tree/.made"
}

# peak N JOBS: the maximum resident set size in KiB of one run.
peak() {
  local out=$work/many/out log=$work/many/time.txt status=0
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -v -o "$log" "$lumquist" -r -q -J "$2" -o "$out" "$work/many/$1" >/dev/null 2>&1 || status=$?
  # Every file fails to load: status 1 is the run's answer, anything else is not.
  ((status == 1)) || { echo "many_files: lumquist exited $status on $1 entries" >&2; exit 1; }
  rm -rf "$out"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$log"
}

echo "| entries | jobs | peak RSS | bytes a file above ${counts[0]} entries |"
echo "|---:|---:|---:|---:|"
for jobs in 1 0; do
  base=
  for count in "${counts[@]}"; do
    make_tree "$count"
    kib=$(peak "$count" "$jobs")
    if [[ -z $base ]]; then
      base=$kib
      per='—'
    else
      per=$(((kib - base) * 1024 / (count - counts[0])))
    fi
    awk -v c="$count" -v j="$jobs" -v k="$kib" -v p="$per" 'BEGIN { printf "| %s | %s | %.1f MiB | %s |\n", c, j, k / 1024, p }'
  done
done
