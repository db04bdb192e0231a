#!/usr/bin/env bash
# The manual page renders without a single warning, has its sections,
# documents every option that `lumquist -h` offers, and its parallel example
# works as written.
#
# man_page_test.sh PAGE LUMQUIST
# Exits 77 (skipped) when man or groff is not installed.
set -euo pipefail

page=$1 lumquist=$2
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

echo "manual page passed"
