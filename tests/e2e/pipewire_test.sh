#!/usr/bin/env bash
# The sound through a private PipeWire server (no PulseAudio shim), taston in tmux with no sound
# driver named (SDL_AUDIODRIVER unset): the program has to find PipeWire itself.
#   play:   with WirePlumber. Keys pressed as soon as the program lets them must come out of the
#           null sink's monitor (pw-record) as exactly their sequences (multimon-ng), and the
#           server must have played what the program handed to the device, edge for edge.
#   silent: without a session manager the server never links a new stream, and SDL's open of the
#           device waits for ever. The program shows the no-card screen after its 3 s limit, ends
#           at once at SIGTERM (143) or ESC (0) and then says which server did not answer; a
#           SIGTERM while it still waits for the server ends it at once too. --list-devices
#           tells the same after the limit; with a recording the card is present and records.
# Usage: pipewire_test.sh DIR [play|silent]   (DIR is the build directory: taston, TASTON.cfg and
# tools/sound_check)
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-play}
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/pipewire_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work
e2e_at_exit pipewire_stop
unset SDL_AUDIODRIVER
pipewire_start "$work" "$([ "$mode" = play ] && echo wireplumber || echo none)"

# elapsed_ms SINCE_NS
elapsed_ms() { echo $((($(date +%s%N) - $1) / 1000000)); }

start_shell
if [ "$mode" = play ]; then
  listed=$("$build/taston" --list-devices 2>"$work/list.err") || fail "--list-devices failed"
  [ "$listed" = "Taston Line" ] || fail "--list-devices listed '$listed'"
  grep -qx "taston: the devices of SDL's pipewire driver" "$work/list.err" ||
    fail "--list-devices did not name the driver: $(cat "$work/list.err")"
  # SDL_AUDIODRIVER set empty is unset: the search finds PipeWire all the same.
  listed=$(SDL_AUDIODRIVER= "$build/taston" --list-devices 2>"$work/list.err") ||
    fail "SDL_AUDIODRIVER= --list-devices: $(cat "$work/list.err")"
  [ "$listed" = "Taston Line" ] || fail "SDL_AUDIODRIVER= --list-devices listed '$listed'"
  pipewire_record "$work/line.wav"
  send "cd '$build' && TASTON_WAV='$work/device.wav' ./taston; echo \"STATUS=\$?\"" Enter
  past_card_screen
  play_slot 5 089987654
  play_slot J ABCD
  send Escape
  wait_for 'STATUS=0' 10
  sleep 0.3
  pipewire_record_stop

  expected=089987654ABCD
  heard=$(dtmf_heard "$work/line.wav")
  expect_heard "the sound server carried" "$expected" "$heard"
  echo "heard all ${#expected} symbols: $heard"
  sox "$work/line.wav" -t raw -e signed -b 16 -c 1 "$work/line.raw"
  if ! "$build/tools/sound_check" "$work/device.wav" "$work/line.raw" 48000; then
    echo "FAIL: the sound server did not play the device stream as it was handed over" >&2
    exit 1
  fi
  echo "pipewire test (play) passed"
  exit 0
fi

# A server that does not answer: the list of devices says so after the limit, ...
status=0
"$build/taston" --list-devices >/dev/null 2>"$work/list.err" || status=$?
[ "$status" = 2 ] || fail "--list-devices ended with $status"
grep -q "the sound server behind SDL's pipewire driver did not answer" "$work/list.err" ||
  fail "--list-devices did not name the server: $(cat "$work/list.err")"
# ... and the screen comes after the limit, not never.
send "cd '$build' && ./taston; echo \"STATUS=\$?\"" Enter
started=$(date +%s%N)
wait_for 'Keine funktionsfähige Soundkarte gefunden' 8
echo "no-card screen after $(elapsed_ms "$started") ms"
pid=$(taston_pid) || fail "taston is not running"
sent=$(date +%s%N)
kill -TERM "$pid"
wait_for 'STATUS=143' 3
echo "ended $(elapsed_ms "$sent") ms after SIGTERM"
screen_text | grep -q "the sound server behind SDL's pipewire driver did not answer" ||
  fail "no line naming the server that did not answer"
check_shell_works

# Ended by its own key at that screen: the thread still waiting in the library does not hold
# up the end.
send "./taston; echo \"STATUS=\$?\"" Enter
wait_for 'Keine funktionsfähige Soundkarte gefunden' 8
send Escape
wait_for 'STATUS=0' 3
screen_text | grep -q "the sound server behind SDL's pipewire driver did not answer" ||
  fail "no line naming the server that did not answer after ESC"
check_shell_works

# With a recording the card is there all the same, and the keys' sequences are in the file.
printf ' 5\033' | (cd "$build" && ./taston -o "$work/silent.wav" >/dev/null 2>"$work/silent.err") ||
  fail "the run with a recording failed: $(cat "$work/silent.err")"
heard=$(dtmf_heard "$work/silent.wav")
[ "$heard" = 089987654 ] || fail "the recording beside a silent server holds '$heard'"
grep -q "did not answer" "$work/silent.err" || fail "no note after the run with a recording"

# Stopped while it still waits for the server: at once, nothing drawn.
send "./taston; echo \"STATUS=\$?\"" Enter
pid=
for _ in $(seq 40); do pid=$(taston_pid) && break; sleep 0.05; done
[ -n "$pid" ] || fail "taston did not start"
sleep 1
sent=$(date +%s%N)
kill -TERM "$pid"
wait_for 'STATUS=143' 2
waited=$(elapsed_ms "$sent")
echo "ended $waited ms after SIGTERM while the device opened"
# Long before the 3 s limit would have ended the wait.
[ "$waited" -lt 1500 ] || fail "a SIGTERM during the open waited $waited ms"
! screen_text | grep -q 'Soundkarte' || fail "a screen was drawn after the stop"
echo "pipewire test (silent) passed"
