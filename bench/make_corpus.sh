#!/usr/bin/env bash
# Usage: bench/make_corpus.sh GENERATOR DIR
#
# Fills DIR with the benchmark corpus made by the sample generator:
#   DIR/camera/cam_0001.jpg ... cam_1000.jpg   camera-size files (about 0.5 MB)
#   DIR/large/big_001.jpg ... big_100.jpg      large files (--large, about 10 MB)
# Every file has a different seed and a sound note; the seed also picks the
# kind, as a camera's settings would: TIFF values big-endian in every second
# file, the thumbnail in YCbCr in every third. A corpus made by the same
# generator binary and this script is reused; set CORPUS_REBUILD=1 to make it afresh.
# CAMERA_FILES and LARGE_FILES change the counts (for the scaling runs).
set -euo pipefail

gen=${1:?usage: make_corpus.sh GENERATOR DIR}
dir=${2:?usage: make_corpus.sh GENERATOR DIR}
camera_files=${CAMERA_FILES:-1000}
large_files=${LARGE_FILES:-100}
jobs=$(nproc)

gen_sum=$(sha256sum "$gen" "${BASH_SOURCE[0]}" | cut -d' ' -f1 | tr '\n' ' ')
stamp="$dir/.corpus"
want="$gen_sum$camera_files $large_files"
if [[ -z ${CORPUS_REBUILD:-} && -f $stamp && $(cat "$stamp") == "$want" ]]; then
  echo "corpus: reusing $dir"
  exit 0
fi

rm -rf "$dir/camera" "$dir/large" "$stamp"
mkdir -p "$dir/camera" "$dir/large"
start=$(date +%s.%N)
# make_file FILE SEED [OPTIONS...]: one file, in the background, at most $jobs at a time.
# The seed picks the kind: big-endian TIFF values when even, YCbCr when a multiple of 3.
make_file() {
  local file=$1 seed=$2
  shift 2
  local kind=()
  ((seed % 2)) || kind+=(--big-endian)
  ((seed % 3)) || kind+=(--ycbcr)
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  "$gen" "$file" --seed "$seed" "${kind[@]}" "$@" >/dev/null &
}
# Seeds 1.. for camera files, 100001.. for large ones, so no two files are alike.
for n in $(seq 1 "$camera_files"); do make_file "$(printf '%s/camera/cam_%04d.jpg' "$dir" "$n")" "$n"; done
for n in $(seq 1 "$large_files"); do make_file "$(printf '%s/large/big_%03d.jpg' "$dir" "$n")" "$((100000 + n))" --large; done
while (($(jobs -rp | wc -l) > 0)); do wait -n; done
sync
echo "$want" > "$stamp"
end=$(date +%s.%N)
printf 'corpus: made %d camera-size and %d large files in %s in %.1f s (%s)\n' \
  "$camera_files" "$large_files" "$dir" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
  "$(du -sh "$dir" | cut -f1)"
