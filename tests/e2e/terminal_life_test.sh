#!/usr/bin/env bash
# The built program's terminal through a stop and a continue, on terminals larger and smaller
# than the screen, and with standard input that is no terminal:
#   kill -TSTP gives the shell a working terminal (cooked, echo, cursor shown); fg enters raw mode
#   again and draws the whole screen anew, and keys play as before; the same after kill -STOP and
#   -CONT;
#   a terminal larger than 80x25 is cleared once when the program first draws;
#   a terminal smaller than that gets one line on stderr after the end saying what it needs;
#   standard input from /dev/null or closed is empty input (ESC), and where the screen was drawn
#   the cursor is shown again afterwards;
#   TERM unset or empty is told as such;
#   a screen file that cannot be written ends with status 2.
# Usage: terminal_life_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
e2e_work

# Each part on a tmux server of its own: a server just killed may still hold its socket.
next_server() {
  e2e_cleanup
  TMUX_SOCKET="taston-e2e-$$-$RANDOM"
}
run_line="cd '$TASTON_DIR' && SDL_AUDIODRIVER=none_at_all TASTON_WAV='$work/run.wav' ./taston; echo \"STATUS=\$?\""

# --- Stopped with SIGTSTP and SIGSTOP, continued with fg.
start_shell
send "$run_line" Enter
past_card_screen
pid=$(taston_pid)
for stop in TSTP STOP; do
  kill -"$stop" "$pid"
  wait_for 'Stopped' 5
  if [ "$stop" = TSTP ]; then
    # The program gave the terminal back before it stopped.
    send "stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo" Enter
    wait_for '^(icanon echo|echo icanon) *$' 5
    [ "$(tmux_cmd display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "cursor hidden while stopped"
  fi
  send fg Enter
  # The whole screen drawn anew: nothing of the shell's lines is left.
  wait_for "$prompt_row" 5
  sleep 0.3
  screen=$(screen_text)
  grep -q 'READY\|Stopped\|icanon' <<<"$screen" && fail "after $stop and fg the screen was not redrawn"
  grep -q 'Zentrale' <<<"$screen" || fail "after $stop and fg the menu is missing"
  # Raw mode again: a key plays at once, without Enter and without an echo.
  send 5
  wait_for 'ausgegeben ==>089987654' 5
  wait_for "$prompt_row" 5
  echo "ok   stopped with SIG$stop, continued with fg: terminal back, screen redrawn, keys play"
done
send Escape
# A list whose job was stopped does not go on after it: fg's status is the program's.
wait_for 'Auf Wiedersehen' 5
wait_for '^READY\$' 5
send 'echo "STATUS=$?"' Enter
wait_for 'STATUS=0' 5
check_shell_works
next_server

# --- A larger terminal: the shell's text beside and below the screen is cleared once.
tmux_cmd new-session -d -s e2e -x 120 -y 40 "env PS1='READY\$ ' bash --norc --noprofile -i"
wait_for 'READY\$' 10
send "printf 'SHELLTEXT%.0s\\n' \$(seq 38)" Enter
wait_for 'SHELLTEXT' 5
send "$run_line" Enter
wait_for 'Soundkarte gefunden und initialisiert' 10
grep -q SHELLTEXT <<<"$(screen_text)" && fail "the larger terminal kept the shell's text"
send Space
wait_for 'Bitte jetzt Tontaste' 5
# Stopped and continued: the shell's lines below the screen go as well.
kill -TSTP "$(taston_pid)"
wait_for 'Stopped' 5
send fg Enter
wait_for 'Bitte jetzt Tontaste' 5
sleep 0.3
grep -q 'Stopped\|READY' <<<"$(screen_text)" && fail "after fg the larger terminal kept the shell's lines"
send Escape
wait_for 'Auf Wiedersehen' 5
wait_for '^READY\$' 5
grep -q 'Auf Wiedersehen' <<<"$(screen_text)" || fail "the exit screen did not stay"
echo "ok   a larger terminal cleared at the first picture and after fg; the exit screen stays"
next_server

# --- A smaller terminal: what the screen needs, after the end.
tmux_cmd new-session -d -s e2e -x 60 -y 20 "env PS1='READY\$ ' bash --norc --noprofile -i"
wait_for 'READY\$' 10
send "clear; cd '$TASTON_DIR' && TASTON_WAV='$work/small.wav' ./taston --device none 2>'$work/small.err'; echo \"STATUS=\$?\"" Enter
wait_for 'Soundkarte gefunden' 10
send Space Escape
wait_for 'STATUS=0' 5
[ "$(cat "$work/small.err")" = 'taston: the screen needs a terminal of 80 columns and 25 rows; this one has 60 columns and 20 rows' ] ||
  fail "stderr after a small terminal: $(cat "$work/small.err")"
echo "ok   a smaller terminal is told the size the screen needs"
next_server

# --- Standard input from /dev/null with the screen on the terminal: the cursor is shown after.
start_shell
send "cd '$TASTON_DIR' && SDL_AUDIODRIVER=none_at_all TASTON_WAV='$work/null.wav' ./taston </dev/null; echo \"STATUS=\$?\"" Enter
wait_for 'STATUS=0' 10
check_shell_works
echo "ok   keys from /dev/null end at once; the cursor is shown again"
next_server

# --- No terminal type: TERM unset or empty is told as such, not as a missing terminfo database.
start_shell
send "cd '$TASTON_DIR' && env -u TERM ./taston 2>'$work/unset.err'; echo \"STATUS=\$?\"; TERM= ./taston 2>'$work/empty.err'; echo \"STATUS=\$?\"" Enter
both_ended() { [ "$(screen_text | grep -c 'STATUS=2')" = 2 ]; }
e2e_until 10 both_ended || fail "TERM unset or empty did not both end with status 2"
for how in unset empty; do
  [ "$(cat "$work/$how.err")" = "taston: TERM is not set: the terminal's type is needed to draw on it" ] ||
    fail "TERM $how: $(cat "$work/$how.err")"
done
echo "ok   TERM unset or empty is told as not set"
next_server

# --- No terminal at all: /dev/null and a closed standard input are empty input.
cd "$TASTON_DIR"
for how in null closed; do
  status=0
  if [ "$how" = null ]; then
    TASTON_WAV="$work/$how.wav" timeout 10 ./taston </dev/null >"$work/out" 2>"$work/err" || status=$?
  else
    TASTON_WAV="$work/$how.wav" timeout 10 ./taston <&- >"$work/out" 2>"$work/err" || status=$?
  fi
  [ "$status" = 0 ] || { echo "FAIL: standard input $how: status $status, $(cat "$work/err")" >&2; exit 1; }
  # The card screen, which goes to standard output when that is not the screen.
  grep -q 'Soundkarte gefunden' "$work/out" || { echo "FAIL: standard input $how: no card screen" >&2; exit 1; }
  echo "ok   standard input $how: empty input, status 0"
done

# --- A screen file that cannot be written.
status=0
printf ' \033' | TASTON_SCREEN="$work/missing/dir/screen.txt" ./taston >/dev/null 2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -q 'cannot write the screen' "$work/err" ||
  { echo "FAIL: unwritable screen file: status $status, $(cat "$work/err")" >&2; exit 1; }
echo "ok   an unwritable screen file ends with status 2"
echo "terminal life test passed"
