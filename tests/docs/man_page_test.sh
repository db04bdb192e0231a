#!/usr/bin/env bash
# The manual page renders without a single warning, has its sections,
# documents every option that `lumquist -h` offers, and its parallel example
# works as written; it and the README agree on the exit status and on what
# the walk takes.
#
# man_page_test.sh PAGE LUMQUIST README
# Exits 77 (skipped) when man or groff is not installed.
set -euo pipefail

page=$1 lumquist=$2 readme=$3
for tool in man groff; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || { printf '%s\n' "$warnings" >&2; fail "man --warnings reports the above"; }

rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 MANROFFSEQ='' man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "OUTPUT FILES" "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$rendered" || fail "no section $section"
done
if grep -qE '.{81}' <<<"$rendered"; then
  grep -nE '.{81}' <<<"$rendered" >&2
  fail "lines wider than 80 columns"
fi

# Short options from the usage line, long ones from anywhere in the help text;
# each must head an entry of OPTIONS.
usage=$("$lumquist" -h)
options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$rendered")
for opt in $(grep -m1 '^Usage:' <<<"$usage" | grep -oE '\[-[A-Za-z]' | tr -d '[') \
           $(grep -oE -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
  # An entry's head: "       -o dir, --output-dir=dir, --output-dir dir".
  grep -qE -- "^ {7}(-[^ ,]+( [a-z]+)?, )*$opt([ ,=]|$)" <<<"$options" \
    || fail "option $opt is not documented in OPTIONS"
done

# The parallel example runs as shown: xargs -P needs -n to start more than one
# lumquist, and the output folder must exist.
examples=$(sed -n '/^EXAMPLES$/,/^SEE ALSO$/p' <<<"$rendered")
grep -q 'mkdir -p OUT' <<<"$examples" || fail "the parallel example does not make its output folder"
parallel=$(grep -E 'xargs .*-P' <<<"$examples") || fail "no parallel example"
while read -r line; do
  grep -qE -- '-n [0-9]+ ' <<<"$line" || fail "xargs -P without -n: $line"
done <<<"$parallel"

# Rendered wide enough that each paragraph is one line, for the checks that
# read sentences.
wide=$(MANWIDTH=2000 LC_ALL=C.UTF-8 MANROFFSEQ='' man -l "$page" 2>/dev/null)
section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$wide"; }

# The exit status as the README's section gives it: a bad -J value stops the
# run with status 1, so option diagnostics can change the status.
exit_status=$(section "EXIT STATUS")
grep -q -- '-J' <<<"$exit_status" || fail "EXIT STATUS does not name a bad -J value"
if grep -qiE 'diagnostics (about|of) options|option diagnostics' <<<"$exit_status"; then
  fail "EXIT STATUS says that option diagnostics do not change the status"
fi

# Under -r a *.jpg or *.jpeg symbolic link that leads nowhere is a lost
# photo: taken, and reported as a file that cannot be opened. Both documents
# say so where they say what the walk takes. Reads one paragraph a line.
says_lost_link_is_taken() {
  sed 's/\. /.\n/g' | grep -i 'link' | grep -iE 'nowhere|dangling|broken' | grep -qiE 'taken|reported|open'
}
section "FOLDER TREES" | says_lost_link_is_taken \
  || fail "FOLDER TREES does not say that a link leading nowhere is taken and reported"
awk '/^## /{on = /^## Archives/} on' "$readme" | tr '\n' ' ' | says_lost_link_is_taken \
  || fail "the README's Archives section does not say that a link leading nowhere is taken and reported"

echo "manual page passed"
