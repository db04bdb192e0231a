#!/usr/bin/env bash
# Usage: bench/make_corpus.sh GENERATOR DIR
#
# Fills DIR with the benchmark corpus made by the sample generator:
#   DIR/camera/cam_0001.jpg ... cam_1000.jpg   camera-size files (about 0.5 MB)
#   DIR/large/big_001.jpg ... big_100.jpg      large files (--large, about 10 MB)
# Every file has a different seed. A corpus made by the same generator binary
# is reused; set CORPUS_REBUILD=1 to make it afresh.
# CAMERA_FILES and LARGE_FILES change the counts (for the scaling runs).
set -euo pipefail

gen=${1:?usage: make_corpus.sh GENERATOR DIR}
dir=${2:?usage: make_corpus.sh GENERATOR DIR}
camera_files=${CAMERA_FILES:-1000}
large_files=${LARGE_FILES:-100}
jobs=$(nproc)

gen_sum=$(sha256sum "$gen" | cut -d' ' -f1)
stamp="$dir/.corpus"
want="$gen_sum $camera_files $large_files"
if [[ -z ${CORPUS_REBUILD:-} && -f $stamp && $(cat "$stamp") == "$want" ]]; then
  echo "corpus: reusing $dir"
  exit 0
fi

rm -rf "$dir/camera" "$dir/large" "$stamp"
mkdir -p "$dir/camera" "$dir/large"
start=$(date +%s.%N)
# Seeds 1.. for camera files, 100001.. for large ones, so no two files are alike.
seq 1 "$camera_files" | xargs -P "$jobs" -I{} sh -c \
  'exec "$1" "$2/camera/cam_$(printf %04d "$3").jpg" --seed "$3" >/dev/null' _ "$gen" "$dir" {}
seq 1 "$large_files" | xargs -P "$jobs" -I{} sh -c \
  'exec "$1" "$2/large/big_$(printf %03d "$3").jpg" --large --seed "$((100000 + $3))" >/dev/null' _ "$gen" "$dir" {}
sync
echo "$want" > "$stamp"
end=$(date +%s.%N)
printf 'corpus: made %d camera-size and %d large files in %s in %.1f s (%s)\n' \
  "$camera_files" "$large_files" "$dir" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
  "$(du -sh "$dir" | cut -f1)"
