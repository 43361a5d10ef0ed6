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

# The option list is the settings table's: the headings of OPTIONS, as groff writes them, are
# the options of --help with their arguments, in its order.
from_help=$("$taston" --help | sed -n 's/^ \{2,6\}\(-[^ ]*\( --[^ ]*\)\?\).*/\1/p' | sed 's/^ *//')
[ -n "$from_help" ] || fail "no options in --help"
from_page=$(python3 - "$page" <<'PY'
import re, shlex, sys
text = open(sys.argv[1]).read()
options = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0].split("\n")
for i, line in enumerate(options):
    if line != ".TP" or i + 1 == len(options):
        continue
    heading = options[i + 1]
    macro, _, rest = heading.partition(" ")
    if macro not in (".B", ".BR"):
        continue
    words = shlex.split(rest.replace("\\-", "-").replace("\\f", "\x00f"))
    print(re.sub("\x00f[IRBP]", "", "".join(words)))
PY
)
[ "$from_help" = "$from_page" ] ||
  fail "the manual page's options differ from --help:"$'\n'"$(diff <(echo "$from_help") <(echo "$from_page"))"
options=$(wc -l <<<"$from_help")
# The fixed values of each option that has them (as the completion offers them) in its entry.
while read -r option words; do
  entry=$(python3 - "$page" "$option" <<'PY'
import sys
text = open(sys.argv[1]).read().split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
name = sys.argv[2].replace("-", "\\-")
for entry in text.split("\n.TP\n"):
    if entry.split("\n", 1)[0].split(" =", 1)[0].endswith(name):
        print(entry)
PY
)
  [ -n "$entry" ] || fail "no entry for $option"
  for word in $words; do
    grep -q "\b$word\b" <<<"$entry" || fail "$option's entry lacks $word"
  done
done < <(awk '/^    -[^ ]*\)$/ { sub(/^ +/, ""); sub(/\)$/, ""); n = split($0, names, "|"); option = names[n] }
  /^      _taston_reply "/ { split($0, quoted, "\""); print option, quoted[2] }' \
  "$2/completion/taston")
# And every variable an option stands for, under ENVIRONMENT.
environment=$(sed -n '/^\.SH ENVIRONMENT$/,/^\.SH /p' "$page")
for variable in $("$taston" --help | grep -oE '\(TASTON_[A-Z_]+\)' | tr -d '()'); do
  grep -q "$variable" <<<"$environment" || fail "ENVIRONMENT lacks $variable"
done
# The sections in the usual order, SEE ALSO last.
sections=$(sed -n 's/^\.SH "\?\([^"]*\)"\?$/\1/p' "$page" | paste -sd ,)
[ "$sections" = "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,NOTES,BUGS,COPYRIGHT,SEE ALSO" ] ||
  fail "sections: $sections"
echo "manual page: $(wc -l <"$page") lines, $options options documented"
((failures == 0))
