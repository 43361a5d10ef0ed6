#!/usr/bin/env bash
# The sound server's life beside the program's, with a private PulseAudio server:
#   stopped:   the server stopped (SIGSTOP) in the middle of a sequence; the program then ended
#              with ESC, and again by SIGTERM. Either way it ends within the play-out's bound, the
#              terminal restored, and says which server did not answer.
#   closed:    at the prompt the program holds no stream on the server, while it plays it does;
#              two sequences, the second after the device was closed, come out of the server as
#              handed to the device, every tone at its length (tools/sound_check, a run of its own
#              for each), and decode as their symbols.
#   latent:    a sink of high latency (the null sink with no reader, as Bluetooth and HDMI sinks
#              are not far from) and the card screen left up for 2 s: the server is never taken
#              for lost, nothing is said on stderr, and the recording holds every symbol.
#   frozen:    the server stopped (SIGSTOP) for 5 s while the device was closed, so that the next
#              sequence's open finds it frozen (no driver named: the program finds the server):
#              that sequence goes to the recording, and once the server answers again the next
#              one is played on it; stderr names the driver and the server, and the sound the
#              device did not play.
#   restarted: the server killed in the middle of a sequence and started again: the next sequence
#              is decoded on the new server, the recording holds both, and one line on stderr
#              tells what the device did not play.
# Usage: server_life_test.sh DIR [stopped|closed|latent|frozen|restarted]   (DIR holds the built taston,
# TASTON.cfg and tools/sound_check)
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-stopped}
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/pulse_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work
e2e_at_exit pulse_stop
# A stopped server takes no SIGTERM: it is continued before it is stopped.
e2e_at_exit '[ -z "$pulse_pid" ] || kill -CONT "$pulse_pid" 2>/dev/null'

# run_taston ERR [WAV]: taston at the shell of the pane on the server started last, its stderr to
# ERR (and its recording to WAV), the status echoed after.
# Under LeakSanitizer the list of suppressions it used stays off stderr, which the tests read.
run_taston() {
  local lsan="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
  send "cd '$build' && LSAN_OPTIONS='$lsan' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' SDL_AUDIODRIVER=pulseaudio TASTON_WAV='${2:-}' ./taston 2>'$1'; echo \"STATUS=\$?\"" Enter
  past_card_screen
}

# Whether the program's stream plays on the server (held while quiet, it is corked).
streaming() { pactl list sink-inputs | grep -q 'Corked: no'; }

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
  grep -q "the PulseAudio server at $XDG_RUNTIME_DIR/pulse/native did not answer within [0-9]* ms" "$4" ||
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

closed() {
  pulse_start "$work"
  pulse_record "$work/line.raw"
  start_shell
  run_taston "$work/err" "$work/device.wav"
  # Slot 5 (nine symbols, about 2 s), then slot J, each after the device has closed.
  for slot in "5 089987654" "J ABCD"; do
    e2e_until 5 eval '! streaming' || fail "a stream playing on the server at the prompt"
    set -- $slot
    send "$1"
    e2e_until 2 streaming || fail "no stream on the server while slot $1 plays"
    wait_for "ausgegeben ==>$2" 10
    wait_for "$prompt_row" 5
  done
  send Escape
  wait_for 'STATUS=0' 10
  sleep 0.3
  pulse_record_stop
  expect_heard "the server carried" 089987654ABCD \
    "$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/line.raw")"
  expect_heard "the recording holds" 089987654ABCD "$(dtmf_heard "$work/device.wav")"
  "$build/tools/sound_check" "$work/device.wav" "$work/line.raw" 48000 1.5 ||
    fail "the server did not play the device stream as it was handed over"
  [ ! -s "$work/err" ] || fail "stderr: $(cat "$work/err")"
}

latent() {
  pulse_start "$work"
  start_shell
  send "cd '$build' && XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' SDL_AUDIODRIVER=pulseaudio TASTON_WAV='$work/device.wav' ./taston 2>'$work/err'; echo \"STATUS=\$?\"" Enter
  wait_for "$card_found" 10
  sleep 2
  send Space
  wait_for "$prompt_row" 5
  play_slot 5 089987654
  play_slot J ABCD
  send Escape
  wait_for 'STATUS=0' 10
  expect_heard "the recording holds" 089987654ABCD "$(dtmf_heard "$work/device.wav")"
  [ ! -s "$work/err" ] || fail "stderr: $(cat "$work/err")"
}

frozen() {
  pulse_start "$work"
  pulse_record "$work/line.raw"
  start_shell
  send "cd '$build' && XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' TASTON_WAV='$work/device.wav' ./taston 2>'$work/err'; echo \"STATUS=\$?\"" Enter
  past_card_screen
  play_slot J ABCD
  # The device closes after 2 s of quiet.
  e2e_until 5 eval '! streaming' || fail "a stream playing on the server at the prompt"
  kill -STOP "$pulse_pid"
  send 5
  # The open's 3 s, then the sequence (about 2 s) into the recording alone.
  wait_for "ausgegeben ==>089987654" 10
  wait_for "$prompt_row" 10
  sleep 0.5
  kill -CONT "$pulse_pid"
  # A pause in the writes before the next sequence tries the device again.
  sleep 1.2
  play_slot J ABCD
  send Escape
  wait_for 'STATUS=0' 10
  sleep 0.3
  pulse_record_stop
  expect_heard "the server carried" ABCDABCD \
    "$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/line.raw")"
  expect_heard "the recording holds" ABCD089987654ABCD "$(dtmf_heard "$work/device.wav")"
  echo "stderr: $(cat "$work/err")"
  grep -q "the PulseAudio server at $XDG_RUNTIME_DIR/pulse/native did not answer within 3000 ms when the device opened again at 0:0" "$work/err" ||
    fail "no line naming the driver and the server: $(cat "$work/err")"
  grep -q "the sound from 0:0[0-9] to 0:[01][0-9] went only to the recording" "$work/err" ||
    fail "no line of the sound the device missed: $(cat "$work/err")"
}

restarted() {
  # The same runtime directory each time: the server comes back where the program looks.
  pulse_start "$work/server"
  pulse_record "$work/first.raw"
  start_shell
  run_taston "$work/err" "$work/device.wav"
  send 5
  sleep 0.7
  pulse_stop
  wait_for "ausgegeben ==>089987654" 10
  wait_for "$prompt_row" 5
  pulse_start "$work/server"
  pulse_record "$work/second.raw"
  # A pause in the writes before the next sequence tries the device again.
  sleep 1.2
  play_slot J ABCD
  send Escape
  wait_for 'STATUS=0' 10
  sleep 0.3
  pulse_record_stop
  local first second
  first=$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/first.raw")
  second=$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/second.raw")
  echo "the first server carried '$first', the second '$second'"
  [[ "089987654" == "$first"* ]] || fail "the first server carried '$first'"
  expect_heard "the second server carried" ABCD "$second"
  expect_heard "the recording holds" 089987654ABCD "$(dtmf_heard "$work/device.wav")"
  echo "stderr: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q "stopped playing at 0:0.*went only to the recording" "$work/err" ||
    fail "not one line of the sound the device missed: $(cat "$work/err")"
}

"$mode"
echo "server life test ($mode) passed"
