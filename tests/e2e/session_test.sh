#!/usr/bin/env bash
# A person's session in tmux: the card screen, the title box, the menu and the prompt, a key that
# plays its sequence (echoed on the status line), ESC, the exit screen, and afterwards a shell
# whose terminal works (echo on, cursor shown); the recording decodes as the keys' sequences.
# Usage: session_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work

start_shell
# The recording puts the emulated card on the bus even where there is no sound device.
send "cd '$TASTON_DIR' && SDL_AUDIODRIVER=dummy TASTON_WAV='$work/session.wav' ./taston; echo \"STATUS=\$?\"" Enter

wait_for 'Soundkarte gefunden und initialisiert' 10
wait_for 'I/O Adresse ist 388 !' 2
send Space

wait_for "$prompt_row" 5
screen=$(screen_text)
grep -q -- "^ \*\{78\}$" <<<"$screen" || fail "title box border"
grep -q -- "^ \*                    WAHLTAST-SENDUNG FÜR ALLGEMEINE ANWENDUNG               \*$" <<<"$screen" \
  || fail "title line"
grep -q -- "Zentrale" <<<"$screen" || fail "menu text"
[ "$(sed -n 25p <<<"$screen")" = "$prompt_row" ] \
  || fail "prompt on row 25"

# Colours, as SGR codes at the start of the rows where they change: the title white (97) on blue
# (44), the menu black (30) on light grey (47), the status line light red (91) on blue.
coloured=$(screen_with_colours)
starts_with_colours() { sed -n "${1}p" <<<"$coloured" | grep -q "^$2"; }
starts_with_colours 1 $'\e\[97m\e\[44m' || fail "title colours"
starts_with_colours 4 $'\e\[30m\e\[47m' || fail "menu colours"
starts_with_colours 25 $'\e\[91m\e\[44m' || fail "status line colours"

# Slot 1 sends 0301234567, slot 22 (j) ABCD: the echo appears behind the playing text.
send 1
wait_for 'Folgender Ton wird ausgegeben ==>0301234567' 5
wait_for "$prompt_row" 5
send j
wait_for 'Folgender Ton wird ausgegeben ==>ABCD' 5
wait_for "$prompt_row" 5

send Escape
wait_for 'STATUS=0' 5
screen=$(screen_text)
grep -q "TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf Wiedersehen!" <<<"$screen" \
  || fail "exit screen"
# Nothing of the menu is left.
grep -q "Zentrale" <<<"$screen" && fail "exit screen not cleared"

# The shell's terminal is usable again: canonical mode and echo, and the cursor is shown.
check_shell_works
[ -s "$work/session.wav" ] || fail "no recording"
# The recording holds exactly the sequences of the keys pressed, in order.
heard=$(dtmf_heard "$work/session.wav")
[ "$heard" = 0301234567ABCD ] || fail "recording decodes as '$heard'"
echo "session test passed"
