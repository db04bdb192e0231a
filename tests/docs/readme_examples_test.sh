#!/usr/bin/env bash
# The README's examples run as written. Every transcript (an indented block
# whose lines begin with "$ " for a command and show its output otherwise)
# runs in a fresh folder holding DCP_0042.JPG and DCIM/ (a sample in
# 100DIGIT, a JPEG that is no Digita photo in 101DIGIT), and must print what
# it shows, standard error included. Transcripts of a card at /media/ are
# only illustrations. The batch scheduler's recipe runs as every task of a
# job, whose statuses must tell which slices hold a failing file.
#
# readme_examples_test.sh README LUMQUIST MAKE_SAMPLE
set -euo pipefail

readme=$(realpath "$1") lumquist=$(realpath "$2") make_sample=$(realpath "$3")
fail() { echo "FAIL: $*" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumquist-readme.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$lumquist" "$tmp/bin/lumquist"
export PATH=$tmp/bin:$PATH LC_ALL=C

"$make_sample" "$tmp/DCP_0042.JPG" >/dev/null
# fresh DIR: a folder as the examples expect to find it.
fresh() {
  rm -rf "$1"
  mkdir -p "$1/DCIM/100DIGIT" "$1/DCIM/101DIGIT"
  cp "$tmp/DCP_0042.JPG" "$1/DCP_0042.JPG"
  cp "$tmp/DCP_0042.JPG" "$1/DCIM/100DIGIT/DCP_0001.JPG"
  printf '\xff\xd8\xff\xd9' >"$1/DCIM/101DIGIT/bad.jpg"
}

# The indented blocks, each line without its indent, blocks ended by "\f".
awk '/^    / && (inside || blank) { inside = 1; print substr($0, 5); next }
     inside { print "\f"; inside = 0 }
     { blank = ($0 == "") }
     END { if (inside) print "\f" }' "$readme" >"$tmp/blocks"

ran=0
block=()
while IFS= read -r line; do
  if [[ $line != $'\f' ]]; then block+=("$line"); continue; fi
  first=${block[0]}
  if [[ $first == '$ '* ]] && ! grep -q '/media/' <<<"${block[*]}"; then
    fresh "$tmp/run"
    : >"$tmp/expected"
    : >"$tmp/actual"
    for row in "${block[@]}"; do
      if [[ $row == '$ '* ]]; then
        (cd "$tmp/run" && bash -c "${row#'$ '}" >>"$tmp/actual" 2>&1) || true
      else
        printf '%s\n' "$row" >>"$tmp/expected"
      fi
    done
    if ! diff "$tmp/expected" "$tmp/actual" >"$tmp/diff"; then
      cat "$tmp/diff" >&2
      fail "the README's transcript from '$first' prints otherwise (< README, > run)"
    fi
    ran=$((ran + 1))
  fi
  if [[ $first == '# once, before the job is submitted:' ]]; then
    printf '%s\n' "${block[@]}" >"$tmp/batch.sh"
  fi
  block=()
done <"$tmp/blocks"
((ran >= 4)) || fail "only $ran transcripts found in $readme"

# The batch recipe over five folders, two with a file that is no photo, in
# tasks of one, two and four slices.
[[ -s $tmp/batch.sh ]] || fail "no batch scheduler's recipe in $readme"
fresh "$tmp/batch"
cd "$tmp/batch"
for folder in a a/x b c d; do
  mkdir -p "photos/$folder"
  cp "$tmp/DCP_0042.JPG" "photos/$folder/DCP_0001.JPG"
done
cp DCIM/101DIGIT/bad.jpg photos/a/bad.jpeg
cp DCIM/101DIGIT/bad.jpg photos/c/bad.JPG
# A task's status is 1 when its slice holds photos/a or photos/c, which are
# never both last in it.
for n in 1 2 4; do
  rm -rf OUT folders
  statuses=() expected=()
  for ((i = 0; i < n; i++)); do
    status=0
    i=$i n=$n bash "$tmp/batch.sh" >"$tmp/batch.out" 2>&1 || status=$?
    statuses+=("$status")
    if split -n "l/$((i + 1))/$n" folders | grep -qxE 'photos/(a|c)'; then expected+=(1); else expected+=(0); fi
  done
  [[ ${statuses[*]} == "${expected[*]}" ]] ||
    fail "the batch recipe in $n tasks exited ${statuses[*]}, not ${expected[*]}: $(cat "$tmp/batch.out")"
  [[ $(find OUT -name '*_p.jpg' | wc -l) == 5 ]] ||
    fail "the batch recipe in $n tasks wrote $(find OUT -name '*_p.jpg' | wc -l) primary images, not 5"
done

echo "README: $ran transcripts and the batch recipe ran as written"
