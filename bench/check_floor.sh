#!/usr/bin/env bash
# Usage: check_floor.sh GENERATOR LUMQUIST FLOOR WORKDIR
# The floor is a fair floor only if it writes what lumquist writes: on a
# camera-size and a large sample, one whose block is longer than the head
# and one larger than 64 MiB (its primary image copied, not read: a camera
# sample followed by zeros, sparse where the file system allows), for all
# outputs and for each output alone
# (-O p/i/s/t/a against -P/-I/-S/-T/-A), every output but the report must be
# byte-identical and the report of about the same size; its listing (-l)
# must be lumquist's --list, byte for byte.
set -euo pipefail
gen=$1 lumquist=$2 floor=$3 work=$4
rm -rf "$work" && mkdir -p "$work/in"
"$gen" "$work/in/cam.jpg" --seed 7 >/dev/null
"$gen" "$work/in/big.jpg" --large --seed 8 --ycbcr >/dev/null
# A marker block longer than the floor's first read of 64 KiB.
"$gen" "$work/in/long.jpg" --seed 9 --sound-seconds 20 >/dev/null
cp "$work/in/cam.jpg" "$work/in/huge.jpg"
truncate -s $((65 << 20)) "$work/in/huge.jpg"
inputs=("$work/in/cam.jpg" "$work/in/big.jpg" "$work/in/long.jpg" "$work/in/huge.jpg")
status=0

# compare NAME [OURS THEIRS]: the folders $work/lumquist-NAME and $work/floor-NAME.
compare() {
  local ours=${2:-$work/lumquist-$1} theirs=${3:-$work/floor-$1} name leftover
  for name in $(ls "$ours"); do
    [[ -f $theirs/$name ]] || continue
    if [[ $name == *.txt ]]; then
      local want got
      want=$(stat -c %s "$ours/$name") got=$(stat -c %s "$theirs/$name")
      if ((got * 4 < want * 3 || got * 4 > want * 5)); then
        echo "$1: report size: floor $got bytes, lumquist $want bytes"
        status=1
      fi
    elif ! cmp "$ours/$name" "$theirs/$name"; then
      echo "$1: differs: $name"
      status=1
    fi
  done
  leftover=$(diff <(ls "$ours") <(ls "$theirs")) || { echo "$1: file sets differ: $leftover"; status=1; }
}

# SELECTION LUMQUIST-OPTION pairs; "all" is the default run of both.
# "W" is all outputs again, the floor's published as lumquist's are (-W).
for pair in "all -w" "p -P" "i -I" "s -S" "t -T" "a -A" "W -w"; do
  read -r name option <<< "$pair"
  mkdir -p "$work/lumquist-$name" "$work/floor-$name"
  "$lumquist" -q -w $option -o "$work/lumquist-$name" "${inputs[@]}" >/dev/null
  selection=()
  [[ $name == all ]] || selection=(-O "$name")
  [[ $name != W ]] || selection=(-W)
  "$floor" "${selection[@]}" -o "$work/floor-$name" "${inputs[@]}"
  compare "$name"
done

# The parallel floor: a tree of two folders walked by three threads (-j 3 -r)
# writes what lumquist -r writes, each folder's outputs in a folder of their own.
mkdir -p "$work/tree/A/B" "$work/lumquist-tree" "$work/floor-tree"
ln "$work/in/cam.jpg" "$work/tree/A/one.jpg"
ln "$work/in/long.jpg" "$work/tree/A/two.JPG"
ln "$work/in/big.jpg" "$work/tree/A/B/one.jpeg"
ln "$work/in/cam.jpg" "$work/tree/A/B/two.jpg"
ln "$work/in/long.jpg" "$work/tree/three.jpg"
"$lumquist" -q -w -r -o "$work/lumquist-tree" "$work/tree" >/dev/null
"$floor" -W -j 3 -r -o "$work/floor-tree" "$work/tree"
for sub in . A A/B; do compare "tree/$sub" "$work/lumquist-tree/$sub" "$work/floor-tree/$sub"; done

if ! diff <("$lumquist" -q --list "${inputs[@]}") <("$floor" -l "${inputs[@]}"); then
  echo "the listings differ"
  status=1
fi
exit $status
