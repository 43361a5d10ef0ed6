#!/usr/bin/env bash
# The terminal's character set is the locale's, in tmux: in the C locale no byte above 7Fh reaches
# the terminal (the lines through its alternate character set, the umlauts as their letters); in a
# Latin-1 locale the umlauts go out as Latin-1 bytes, the lines again through the alternate set;
# on a terminal without an alternate set the lines are ASCII. The screen file and redirected
# standard output follow the locale too.
# Usage: charset_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"

e2e_work

# A Latin-1 locale of the test's own, whatever the machine has installed.
mkdir "$work/locales"
localedef -i de_DE -f ISO-8859-1 "$work/locales/de_DE.ISO-8859-1" >"$work/localedef.log" 2>&1 ||
  { cat "$work/localedef.log" >&2; fail "localedef could not make a Latin-1 locale"; }
latin1="LOCPATH=$work/locales LC_ALL=de_DE.ISO-8859-1"

start_shell
# The pane's own terminal without its alternate character set.
pane_term=$(tmux_cmd show -gv default-terminal)
printf 'noacs|%s without an alternate character set,\n\tacsc@, smacs@, rmacs@, enacs@, use=%s,\n' \
  "$pane_term" "$pane_term" | tic -x -o "$work/terminfo" - || fail "tic"
noacs="TERMINFO=$work/terminfo TERM=noacs"

# The menu's line under its heading: tmux keeps a line drawn in the alternate set as the letters
# that name it, marked SO ... SI in what it shows with attributes.
drawn_rule=$'\016'$(printf -- 'q%.0s' {1..74})$'\017'
ascii_rule=$(printf -- '-%.0s' {1..74})

# run NAME ENV...: the program in the pane up to its prompt, with what the pane was sent kept in
# $work/NAME.raw, then stopped there by SIGTERM so that the screen file shows the prompt.
run() {
  local name=$1
  shift
  tmux_cmd pipe-pane -t e2e -o "cat >'$work/$name.raw'"
  send "cd '$TASTON_DIR' && env $* SDL_AUDIODRIVER=dummy TASTON_WAV='$work/$name.wav' ./taston --screen '$work/$name.screen'; echo STATUS=\$?" Enter
  wait_for 'Soundkarte gefunden und initialisiert' 10
  send Space
  wait_for 'Tontaste bet.{0,2}tigen!  ESC- zum DOS' 5
  screen=$(screen_text)
  coloured=$(screen_with_colours)
  kill -TERM "$(taston_pid)"
  wait_for 'STATUS=143' 5
  tmux_cmd pipe-pane -t e2e
  e2e_until 5 grep -q STATUS=143 "$work/$name.raw" || fail "$name: the pane's bytes not kept"
  send clear Enter
  wait_for '^READY\$ ?$' 5
}

high_bytes() { LC_ALL=C tr -d '\000-\177' <"$1" | wc -c; }
has_bytes() { LC_ALL=C grep -aq "$2" "$1"; }

# The C locale on a terminal with an alternate set: ASCII only, the lines still lines.
run c LC_ALL=C
[ "$(high_bytes "$work/c.raw")" = 0 ] || fail "C: $(high_bytes "$work/c.raw") bytes above 7Fh sent"
grep -q "WAHLTAST-SENDUNG FUR ALLGEMEINE ANWENDUNG" <<<"$screen" || fail "C: title"
grep -qF "$drawn_rule" <<<"$coloured" || fail "C: the menu's line not drawn as a line"
grep -q "5     Buro Meier" <<<"$screen" || fail "C: menu text"
[ "$(high_bytes "$work/c.screen")" = 0 ] || fail "C: bytes above 7Fh in the screen file"
grep -q "FUR ALLGEMEINE" "$work/c.screen" && grep -q "^  $ascii_rule *$" "$work/c.screen" &&
  grep -q "Tontaste betatigen!" "$work/c.screen" || fail "C: screen file: $(cat "$work/c.screen")"
echo "ok   C locale: nothing above 7Fh, the lines through the alternate set"

# Latin-1: the umlauts as its bytes, never as UTF-8; the lines through the alternate set.
run latin1 "$latin1"
has_bytes "$work/latin1.raw" $'F\xdcR ALLGEMEINE' && has_bytes "$work/latin1.raw" $'B\xfcro Meier' &&
  has_bytes "$work/latin1.raw" $'bet\xe4tigen' || fail "Latin-1: the umlauts not sent as Latin-1"
has_bytes "$work/latin1.raw" $'\xc3' && fail "Latin-1: UTF-8 sent"
has_bytes "$work/latin1.raw" $'\xe2' && fail "Latin-1: UTF-8 lines sent"
grep -qF "$drawn_rule" <<<"$coloured" || fail "Latin-1: the menu's line not drawn as a line"
has_bytes "$work/latin1.screen" $'F\xdcR ALLGEMEINE' &&
  has_bytes "$work/latin1.screen" $'Tontaste bet\xe4tigen' &&
  grep -q "^  $ascii_rule *$" "$work/latin1.screen" || fail "Latin-1: screen file"
echo "ok   Latin-1: umlauts as Latin-1 bytes, the lines through the alternate set"

# No alternate set: the lines as ASCII, and the terminal is never asked to switch sets.
run noacs LC_ALL=C "$noacs"
[ "$(high_bytes "$work/noacs.raw")" = 0 ] || fail "no alternate set: bytes above 7Fh sent"
has_bytes "$work/noacs.raw" $'\x0e' && fail "no alternate set: SO sent"
grep -q "^  $ascii_rule$" <<<"$screen" && ! grep -q $'\016' <<<"$coloured" ||
  fail "no alternate set: the menu's line not ASCII"
echo "ok   no alternate set: the lines as ASCII"

# Redirected standard output: the no-card screen's text in the locale's set.
printf ' \033' >"$work/keys"
(cd "$TASTON_DIR" && LC_ALL=C ./taston --opl none <"$work/keys" >"$work/c.out" 2>/dev/null) ||
  fail "redirected, C: status $?"
(cd "$TASTON_DIR" && env $latin1 ./taston --opl none <"$work/keys" >"$work/latin1.out" \
  2>/dev/null) || fail "redirected, Latin-1: status $?"
[ "$(high_bytes "$work/c.out")" = 0 ] && grep -q "Keine funktionsfahige Soundkarte" "$work/c.out" ||
  fail "redirected, C: $(cat -v "$work/c.out")"
has_bytes "$work/latin1.out" $'Keine funktionsf\xe4hige Soundkarte' ||
  fail "redirected, Latin-1: $(cat -v "$work/latin1.out")"
echo "ok   redirected standard output in the locale's set"
echo "charset test passed"
