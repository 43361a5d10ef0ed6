#!/usr/bin/env bash
# The sound server's life beside the program's, with a private PulseAudio server:
#   stopped: the server stopped (SIGSTOP) in the middle of a sequence; the program then ended
#            with ESC, and again by SIGTERM. Either way it ends within the close's bound, the
#            terminal restored, and says which server did not answer.
# Usage: server_life_test.sh DIR [stopped]   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-stopped}
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/pulse_lib.sh"

e2e_work
e2e_at_exit pulse_stop
# A stopped server takes no SIGTERM: it is continued before it is stopped.
e2e_at_exit '[ -z "$pulse_pid" ] || kill -CONT "$pulse_pid" 2>/dev/null'

# run_taston ERR: taston at the shell of the pane on the server started last, its stderr to ERR,
# the status echoed after.
run_taston() {
  send "cd '$build' && XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' SDL_AUDIODRIVER=pulseaudio ./taston 2>'$1'; echo \"STATUS=\$?\"" Enter
  past_card_screen
}

# The seconds since the epoch, to a tenth.
now_s() { date +%s.%N | cut -c1-12; }

# ended_within STATUS SECONDS SINCE ERR: the program ended with STATUS no later than SECONDS after
# SINCE, with the terminal usable and a line on ERR naming the server that did not answer.
ended_within() {
  wait_for "STATUS=$1" $(($2 + 2))
  local took
  took=$(echo "$(now_s) - $3" | bc)
  echo "ended with $1 after ${took}s"
  (($(echo "$took < $2" | bc))) || fail "took ${took}s to end, more than $2"
  grep -q "pulseaudio driver did not answer within 3000 ms" "$4" ||
    fail "no word of the server that did not answer: $(cat "$4")"
  check_shell_works
}

stopped() {
  local end
  start_shell
  for how in Escape TERM; do
    pulse_start "$work/$how"
    run_taston "$work/$how.err"
    # Slot 5 plays nine symbols (about 2 s): the server stops in the middle.
    send 5
    sleep 0.5
    kill -STOP "$pulse_pid"
    wait_for "$prompt_row" 10
    end=$(now_s)
    if [ "$how" = Escape ]; then
      send Escape
      # The play-out's wait for a device that takes nothing (about 1 s) and the close's 3 s.
      ended_within 0 6 "$end" "$work/$how.err"
    else
      kill -TERM "$(taston_pid)"
      ended_within 143 6 "$end" "$work/$how.err"
    fi
    kill -CONT "$pulse_pid"
    pulse_stop
  done
}

"$mode"
echo "server life test ($mode) passed"
