#!/usr/bin/env bash
# The sound through a real sound server: a private PulseAudio daemon with a null sink, taston
# in tmux playing through SDL's audio into it, the sink's monitor recorded with parec and decoded
# by multimon-ng. The keys pressed must come out as exactly their sequences.
# Usage: pulse_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run" HOME="$work"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pulse_pid=
parec_pid=
stop_all() {
  e2e_cleanup
  [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && wait "$pulse_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_all EXIT

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  -L "module-null-sink sink_name=taston_line rate=48000 channels=1" \
  -L module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; echo "FAIL: PulseAudio did not start" >&2; exit 1; }
pactl set-default-sink taston_line

parec -d taston_line.monitor --rate=22050 --channels=1 --format=s16le --latency-msec=20 \
  >"$work/line.raw" &
parec_pid=$!

start_shell
send "cd '$TASTON_DIR' && XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' SDL_AUDIODRIVER=pulseaudio ./taston; echo \"STATUS=\$?\"" Enter
wait_for 'Soundkarte gefunden und initialisiert' 10
send Space
wait_for 'Bitte jetzt Tontaste' 5
send 5
wait_for 'ausgegeben ==>089987654' 10
wait_for 'Bitte jetzt Tontaste' 5
send J
wait_for 'ausgegeben ==>ABCD' 10
wait_for 'Bitte jetzt Tontaste' 5
send Escape
wait_for 'STATUS=0' 10
sleep 0.3
kill "$parec_pid"
wait "$parec_pid" 2>/dev/null || true
parec_pid=

heard=$(multimon-ng -q -t raw -a DTMF "$work/line.raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n')
expected=089987654ABCD
if [ "$heard" != "$expected" ]; then
  echo "FAIL: the sound server carried '$heard', expected '$expected'" >&2
  exit 1
fi
echo "pulse test passed: heard $heard"
