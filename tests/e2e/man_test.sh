#!/usr/bin/env bash
# The manual pages, taston(1) and TASTON.cfg(5): no warning from groff (-man -ww) nor from
# mandoc's lint, none when man lays them out for an 80-column terminal; taston(1) documents every
# option the built program offers and points to TASTON.cfg(5), which names every key the reader
# takes, its limits and every fault's screen.
# Usage: man_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
page="$1/docs/taston.1"
taston="$2/taston"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# lint PAGE: what groff, mandoc and man-db say of it; its layout at 80 columns in $out.
lint() {
  out=$(groff -man -t -ww -z "$1" 2>&1) || fail "$1: groff status $?"
  [ -z "$out" ] || fail "$1: groff: $out"
  out=$(mandoc -T lint -W warning "$1" 2>&1) || fail "$1: mandoc status $?: $out"
  [ -z "$out" ] || fail "$1: mandoc: $out"
  # man-db's own layout: tbl's warnings land in the text itself.
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1) || fail "$1: man status $?"
  grep -i 'warning' <<<"$out" && fail "$1: man: warnings at 80 columns"
  width=$(LC_ALL=C.UTF-8 wc -L <<<"$out")
  ((width <= 80)) || fail "$1: lines of $width columns"
}
cfg_page="$1/docs/TASTON.cfg.5"
lint "$cfg_page"
cfg_text=$out
lint "$page"
grep -q 'TASTON.cfg(5)' <<<"$out" || fail "taston(1) does not point to TASTON.cfg(5)"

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

# TASTON.cfg(5): each of the reader's 28 keys under KEYS, its limits under LIMITS (the reader's
# own numbers), each fault's first German line under FAULTS, and an example.
section() { sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p" <<<"$cfg_text"; }
keys=$(section KEYS)
for key in ME= TL: TP: ZP: 01= 24=; do grep -q -- "$key" <<<"$keys" || fail "TASTON.cfg(5): KEYS lacks $key"; done
limits=$(section LIMITS)
for constant in kMaxTextBytes kSwallowedPosition; do
  value=$(sed -n "s/^constexpr int $constant = \([0-9]*\);/\1/p" "$1/config/config_file_reader.cpp")
  [ -n "$value" ] || fail "no $constant in config_file_reader.cpp"
  grep -qw "$value" <<<"$limits" || fail "TASTON.cfg(5): LIMITS lacks $constant = $value"
done
# The faults' screens, the code page 437 bytes of the umlauts and the sharp s read as UTF-8.
faults=$(section FAULTS | tr -s ' \n' ' ' | sed 's/- /-/g')
while IFS= read -r line; do
  grep -qF -- "$line" <<<"$faults" || fail "TASTON.cfg(5): FAULTS lacks \"$line\""
done < <(python3 - "$1/config/config_faults.cpp" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
rows = text.split("constexpr ConfigFaultText kTexts[] = {", 1)[1].split("};", 1)[0]
for row in re.findall(r"\{ConfigFault::k\w+,\s*FaultPrint::\w+,\s*\{(.*?)\},", rows, re.S):
    lines = re.findall(r'"((?:[^"\\]|\\.)*)"', row)
    if not lines:
        continue
    line = bytes(lines[0], "latin-1").decode("unicode_escape").encode("latin-1").decode("cp437")
    print(" ".join(line.split()))
PY
)
grep -q '^EXAMPLES$' <<<"$cfg_text" || fail "TASTON.cfg(5): no EXAMPLES"
echo "TASTON.cfg(5): $(wc -l <"$cfg_page") lines, the 28 keys, limits and faults"
((failures == 0))
