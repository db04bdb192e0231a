#!/usr/bin/env bash
# Usage: check_floor.sh GENERATOR LUMQUIST FLOOR WORKDIR
# The floor is a fair floor only if it writes what lumquist writes: on a
# camera-size and a large sample, every output but the report must be
# byte-identical, and the report must be of about the same size.
set -euo pipefail
gen=$1 lumquist=$2 floor=$3 work=$4
rm -rf "$work" && mkdir -p "$work/in" "$work/lumquist" "$work/floor"
"$gen" "$work/in/cam.jpg" --seed 7 >/dev/null
"$gen" "$work/in/big.jpg" --large --seed 8 >/dev/null
"$lumquist" -w -o "$work/lumquist" "$work/in/cam.jpg" "$work/in/big.jpg" >/dev/null
"$floor" -o "$work/floor" "$work/in/cam.jpg" "$work/in/big.jpg"
status=0
for stem in cam big; do
  for suffix in _p.jpg _s.jpg _t.rgb .wav; do
    if ! cmp "$work/lumquist/$stem$suffix" "$work/floor/$stem$suffix"; then
      echo "differs: $stem$suffix"
      status=1
    fi
  done
  want=$(stat -c %s "$work/lumquist/$stem.txt")
  got=$(stat -c %s "$work/floor/$stem.txt")
  if ((got * 4 < want * 3 || got * 4 > want * 5)); then
    echo "report size: floor $got bytes, lumquist $want bytes"
    status=1
  fi
done
leftover=$(cd "$work" && diff <(ls lumquist) <(ls floor)) || { echo "file sets differ: $leftover"; status=1; }
exit $status
