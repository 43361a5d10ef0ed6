# A private PulseAudio daemon with one null sink, taston_line (48 kHz mono), as the default sink;
# its own XDG_RUNTIME_DIR and HOME under the directory given. Source it, then:
#   pulse_start DIR [MODULE...]   starts the daemon (and a watcher that stops it should the
#                     calling script be killed outright), loading the modules given too (each a
#                     module's name and arguments, as one word); fails if it does not come up
#   pulse_record FILE records the sink's monitor (raw 16-bit 48 kHz mono) in the background
#   pulse_record_stop ends the recording; idempotent
#   pulse_stop        ends the recording and stops the daemon; idempotent
# Needs tmux_cmd from tmux_lib.sh if tmux is used (the watcher ends that too).

source "$(dirname "${BASH_SOURCE[0]}")/work_lib.sh"

pulse_pid=
pulse_watch_pid=
pulse_record_pid=

pulse_start() {
  local dir=$1 module extra=()
  shift
  for module in "$@"; do extra+=(-L "$module"); done
  export XDG_RUNTIME_DIR="$dir/run" HOME="$dir"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-null-sink sink_name=taston_line rate=48000 channels=1" \
    -L module-native-protocol-unix "${extra[@]}" >"$dir/pulse.log" 2>&1 &
  pulse_pid=$!
  e2e_guard "kill $pulse_pid"
  pulse_watch_pid=$!
  if ! e2e_until 10 pactl info; then
    cat "$dir/pulse.log" >&2
    echo "FAIL: PulseAudio did not start" >&2
    return 1
  fi
  pactl set-default-sink taston_line
}

pulse_record() {
  parec -d taston_line.monitor --rate=48000 --channels=1 --format=s16le --latency-msec=10 \
    >"$1" &
  pulse_record_pid=$!
}

pulse_record_stop() {
  if [ -n "$pulse_record_pid" ]; then
    kill "$pulse_record_pid" 2>/dev/null || true
    wait "$pulse_record_pid" 2>/dev/null || true
    pulse_record_pid=
  fi
}

pulse_stop() {
  pulse_record_stop
  if [ -n "$pulse_pid" ]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
    pulse_pid=
  fi
  if [ -n "$pulse_watch_pid" ]; then
    kill "$pulse_watch_pid" 2>/dev/null || true
    pulse_watch_pid=
  fi
}
