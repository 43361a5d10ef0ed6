#!/usr/bin/env bash
# The manual page: no warning from groff (-man -ww) nor from mandoc's lint, none when man lays it
# out for an 80-column terminal, and it documents every option the built program offers.
# Usage: man_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
page="$1/docs/taston.1"
taston="$2/taston"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$(groff -man -t -ww -z "$page" 2>&1) || fail "groff status $?"
[ -z "$out" ] || fail "groff: $out"
out=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc status $?: $out"
[ -z "$out" ] || fail "mandoc: $out"
# man-db's own layout: tbl's warnings land in the text itself.
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1) || fail "man status $?"
grep -i 'warning' <<<"$out" && fail "man: warnings at 80 columns"
width=$(LC_ALL=C.UTF-8 wc -L <<<"$out")
((width <= 80)) || fail "lines of $width columns"

# Every option of --help, by its long name, as a manual page writes it (\-\-name).
options=$("$taston" --help | grep -oE -- '--[a-z-]+' | sort -u)
[ -n "$options" ] || fail "no options in --help"
for option in $options; do
  grep -qF -- "${option//-/\\-}" "$page" || fail "the manual page lacks $option"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "CONFIGURATION FILE" FILES ENVIRONMENT \
  "EXIT STATUS" SCREENS EXAMPLES; do
  grep -qx "\.SH \"\?$section\"\?" "$page" || fail "no section $section"
done
echo "manual page: $(wc -l <"$page") lines, $(wc -w <<<"$options") options documented"
((failures == 0))
