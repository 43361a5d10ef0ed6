#!/usr/bin/env bash
# The numeric keypad in tmux, as the PC's keys with NumLock on: keypad 1 plays slot 1, keypad +
# slot 12, keypad * - / . and Enter play nothing. Once in application keypad mode (the program
# turns it on, so tmux sends ESC O q and the like) and once on a terminal description without
# that mode (tmux then sends the characters themselves). The recordings hold exactly the slots
# played.
# Usage: keypad_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work

# The pane's own description, but with no way to turn on the application keypad.
mkdir "$work/terminfo"
infocmp -x screen | sed -e '/^screen|/s/^screen|/taston-numeric-keypad|/' -e 's/\bsmkx=[^,]*, *//; s/\brmkx=[^,]*, *//' \
  >"$work/numeric.src"
tic -x -o "$work/terminfo" "$work/numeric.src"
TERMINFO="$work/terminfo" infocmp -x taston-numeric-keypad | grep -q smkx &&
  fail "the numeric keypad description still has smkx"

# keypad_session NAME ENVIRONMENT: slot 1 and slot 12 from the keypad, the keys that select
# nothing in between.
keypad_session() {
  local name=$1 environment=$2 heard
  start_shell
  send "cd '$TASTON_DIR' && $environment SDL_AUDIODRIVER=dummy TASTON_WAV='$work/$name.wav' ./taston; echo \"STATUS=\$?\"" Enter
  past_card_screen
  play_slot KP1 0301234567
  send 'KP*' KP- KP/ KP. KPEnter
  play_slot KP+ '#31#'
  send Escape
  wait_for 'STATUS=0' 5
  heard=$(dtmf_heard "$work/$name.wav")
  expect_heard "$name keypad: the recording has" '0301234567#31#' "$heard"
  e2e_cleanup
  TMUX_SOCKET="taston-e2e-$$-$RANDOM"
  echo "ok   $name keypad: 1 played slot 1, + slot 12, the others nothing"
}

keypad_session application ''
keypad_session numeric "TERMINFO='$work/terminfo' TERM=taston-numeric-keypad"
echo "keypad test passed"
