#!/usr/bin/env bash
# The program stopped (SIGSTOP) in the middle of a sequence and continued: the rest of the
# sequence comes later, and not one symbol is lost, neither from the sound the private PulseAudio
# server played nor from the recording. In tmux, sound to the server's null sink: slot A (15
# symbols) twice, stopped 2 s one second into the first, 0.15 s into a tone of the second.
# Usage: stall_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/pulse_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work
pid=
e2e_at_exit pulse_stop
e2e_at_exit '[ -z "$pid" ] || kill -CONT "$pid" 2>/dev/null'
pulse_start "$work"

expected='*21*0301234567#*21*0301234567#'
pulse_record "$work/line.raw"

# No interactive shell around it: nothing takes the terminal back while the program is stopped.
tmux_cmd new-session -d -s e2e -x 80 -y 25 \
  "cd '$build' && SDL_AUDIODRIVER=pulseaudio TASTON_WAV='$work/device.wav' ./taston 2>'$work/stderr.txt'; echo \"STATUS=\$?\"; sleep 60"
wait_for 'Soundkarte gefunden und initialisiert' 10
pid=$(taston_pid)
send Space
wait_for "$prompt_row" 5
# 15 symbols of 210 ms: 3.15 s each.
send a
sleep 1
kill -STOP "$pid"
sleep 2
kill -CONT "$pid"
wait_for 'ausgegeben ==>\*21\*0301234567#' 10
wait_for "$prompt_row" 5
send a
sleep 1.05
kill -STOP "$pid"
sleep 0.15
kill -CONT "$pid"
sleep 0.5
wait_for "$prompt_row" 10
send Escape
wait_for 'STATUS=0' 10
pid=
sleep 0.3
pulse_record_stop

heard=$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/line.raw")
recorded=$(dtmf_heard "$work/device.wav")
echo "the server played '$heard'"
echo "the recording has '$recorded'"
[ "$heard" = "$expected" ] || { echo "FAIL: expected '$expected' from the server" >&2; exit 1; }
[ "$recorded" = "$expected" ] || { echo "FAIL: expected '$expected' in the recording" >&2; exit 1; }
echo "stall test passed"
