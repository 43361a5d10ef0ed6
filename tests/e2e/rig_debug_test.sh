#!/usr/bin/env bash
# Hamlib's own messages (--rig-debug) reach stderr as they come while a sound device plays, on a
# private PulseAudio server: the PTT commands of a sequence are on stderr before the program
# ends, as many as without a device.
# Usage: rig_debug_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pulse_lib.sh"

e2e_work
taston_pid=
e2e_at_exit 'kill "$taston_pid" 2>/dev/null; pulse_stop'
pulse_start "$work"

# ptt_lines FILE: the dummy rig's PTT commands Hamlib reported in FILE.
ptt_lines() { grep -c 'dummy_set_ptt entered' "$1" || true; }

# run NAME DEVICE_OPTION...: slot 1 keyed through Hamlib's dummy rig, its keys from a pipe, stderr
# to $work/NAME.err; the PTT lines seen before ESC are echoed.
run() {
  local name=$1
  shift
  mkfifo "$work/$name.keys"
  (cd "$TASTON_DIR" && SDL_AUDIODRIVER=pulseaudio exec ./taston -m 1 -P RIG --rig-debug 5 "$@" \
    -o "$work/$name.wav" <"$work/$name.keys" >/dev/null 2>"$work/$name.err") &
  taston_pid=$!
  exec 3>"$work/$name.keys"
  printf ' 1' >&3
  # The sequence's unkey, then its line on stderr, before the program ends.
  e2e_until 10 eval '[ "$(ptt_lines "$work/$name.err")" -ge 2 ]' || true
  ptt_lines "$work/$name.err"
  printf '\033' >&3
  exec 3>&-
  wait "$taston_pid"
  taston_pid=
}

without=$(run none -d none)
with=$(run device)
echo "PTT lines before the end: $without without a device, $with with one"
[ "$without" -ge 2 ] || { echo "FAIL: no PTT lines even without a device" >&2; exit 1; }
[ "$with" -ge 2 ] || { echo "FAIL: with a device stderr had $with PTT lines before the end" >&2; exit 1; }
[ "$(ptt_lines "$work/device.err")" = "$(ptt_lines "$work/none.err")" ] ||
  { echo "FAIL: at the end stderr had $(ptt_lines "$work/device.err") with a device" >&2; exit 1; }
echo "rig debug test passed"
