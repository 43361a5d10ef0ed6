#!/usr/bin/env bash
# A session left idle at the prompt with a recording and no sound device: the recording on disk
# keeps up with the clock while nobody types, and SIGTERM ends the program within a second with a
# recording as long as the session.
# Usage: idle_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
e2e_work
idle_s=20
rate=49716

# Seconds of sound in the recording, from its size (16-bit mono after a 44-byte header).
seconds_recorded() { awk -v b="$(stat -c %s "$work/idle.wav")" -v r=$rate 'BEGIN { printf "%.3f", (b - 44) / 2 / r }'; }
now_s() { awk -v n="$(date +%s%N)" 'BEGIN { printf "%.3f", n / 1e9 }'; }
# calc EXPRESSION: its value; holds CONDITION: whether it is true.
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
holds() { awk "BEGIN { exit !($1) }"; }

start_shell
started=$(now_s)
send "cd '$TASTON_DIR' && SDL_AUDIODRIVER=none_at_all TASTON_WAV='$work/idle.wav' ./taston; echo \"STATUS=\$?\"" Enter
wait_for 'Soundkarte gefunden und initialisiert' 10
pid=$(taston_pid)
send Space
wait_for "$prompt_row" 5
sleep "$idle_s"

# On disk: the session up to about now (the start-up before the recording began aside).
behind=$(calc "$(now_s) - $started - $(seconds_recorded)")
echo "after ${idle_s} s idle the recording is ${behind} s behind the clock"
holds "$behind < 1.0" || fail "the recording is ${behind} s behind after ${idle_s} s idle"

stopped=$(now_s)
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
ended=$(now_s)
wait_for 'STATUS=143' 5
took=$(calc "$ended - $stopped")
length=$(seconds_recorded)
session=$(calc "$ended - $started")
echo "SIGTERM ended it in ${took} s; recording ${length} s for a session of ${session} s"
holds "$took < 1.0" || fail "SIGTERM took ${took} s"
holds "$session - $length < 1.0 && $length - $session < 0.2" ||
  fail "the recording (${length} s) is not as long as the session (${session} s)"
echo "idle test passed"
