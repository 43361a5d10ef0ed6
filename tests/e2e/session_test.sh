#!/usr/bin/env bash
# A person's session in tmux: the card screen, the title box, the menu and the prompt, a key that
# plays its sequence (echoed on the status line), ESC, the exit screen, and afterwards a shell
# whose terminal works (echo on, cursor shown).
# Usage: session_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"

work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT

start_shell
# The recording puts the emulated card on the bus even where there is no sound device.
send "cd '$TASTON_DIR' && SDL_AUDIODRIVER=dummy TASTON_WAV='$work/session.wav' ./taston; echo \"STATUS=\$?\"" Enter

wait_for 'Soundkarte gefunden und initialisiert' 10
wait_for 'I/O Adresse ist 388 !' 2
send Space

wait_for 'Bitte jetzt Tontaste betätigen!  ESC- zum DOS' 5
screen=$(screen_text)
grep -q -- "^ \*\{78\}$" <<<"$screen" || fail "title box border"
grep -q -- "^ \*                    WAHLTAST-SENDUNG FÜR ALLGEMEINE ANWENDUNG               \*$" <<<"$screen" \
  || fail "title line"
grep -q -- "Zentrale" <<<"$screen" || fail "menu text"
[ "$(sed -n 25p <<<"$screen")" = "                   Bitte jetzt Tontaste betätigen!  ESC- zum DOS" ] \
  || fail "prompt on row 25"

# Colours: the title in white on blue, the menu black on light grey, the status line light red
# on blue (SGR codes as tmux reports them).
coloured=$(screen_with_colours)
grep -q $'\e\[97;44m\|\e\[1;37;44m\|\e\[37;1;44m\|\e\[44;97m' <<<"$(sed -n 2p <<<"$coloured")" \
  || grep -q '44' <<<"$(sed -n 2p <<<"$coloured")" || fail "title colours"
grep -q '47m\|;47\|\[47' <<<"$(sed -n 6p <<<"$coloured")" || fail "menu background"

# Slot 22 (J) sends ABCD: the echo appears behind the playing text.
send j
wait_for 'Folgender Ton wird ausgegeben ==>ABCD' 5
wait_for 'Bitte jetzt Tontaste' 5

send Escape
wait_for 'STATUS=0' 5
screen=$(screen_text)
grep -q "TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf Wiedersehen!" <<<"$screen" \
  || fail "exit screen"
# Nothing of the menu is left.
grep -q "Zentrale" <<<"$screen" && fail "exit screen not cleared"

# The shell's terminal is usable again: canonical mode and echo, and the cursor is shown.
send "stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo" Enter
wait_for '^icanon echo $|^echo icanon $' 5
[ "$(tmux_cmd display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "cursor hidden after exit"
[ -s "$work/session.wav" ] || fail "no recording"
echo "session test passed"
