# A private PulseAudio daemon with one null sink, taston_line (48 kHz mono), as the default sink;
# its own XDG_RUNTIME_DIR and HOME under the directory given. Source it, then:
#   pulse_start DIR   starts the daemon (and a watcher that stops it should the calling script
#                     be killed outright); fails if it does not come up
#   pulse_stop        stops it; idempotent
# Sets pulse_pid. Needs tmux_cmd from tmux_lib.sh if tmux is used (the watcher ends that too).

pulse_pid=
pulse_watch_pid=

pulse_start() {
  local dir=$1
  export XDG_RUNTIME_DIR="$dir/run" HOME="$dir"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    -L "module-null-sink sink_name=taston_line rate=48000 channels=1" \
    -L module-native-protocol-unix >"$dir/pulse.log" 2>&1 &
  pulse_pid=$!
  local script_pid=$$ daemon_pid=$pulse_pid
  (
    trap '' HUP
    while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
    kill "$daemon_pid" 2>/dev/null
    if declare -f tmux_cmd >/dev/null; then tmux_cmd kill-server 2>/dev/null; fi
  ) >/dev/null 2>&1 &
  pulse_watch_pid=$!
  local i
  for i in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if ! pactl info >/dev/null 2>&1; then
    cat "$dir/pulse.log" >&2
    echo "FAIL: PulseAudio did not start" >&2
    return 1
  fi
  pactl set-default-sink taston_line
}

pulse_stop() {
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
