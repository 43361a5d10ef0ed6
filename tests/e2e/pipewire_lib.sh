# A private PipeWire server on a private D-Bus session bus, with WirePlumber as its session
# manager (or without one: a server that never links a new stream, as after the session manager
# crashed) and one null sink, taston_line (48 kHz mono), the default sink; its own
# XDG_RUNTIME_DIR and HOME under the directory given, and no PulseAudio shim. Source it, then:
#   pipewire_start DIR [wireplumber|none]   starts the servers (and a watcher that stops them
#                                           should the calling script be killed outright);
#                                           fails if they do not come up
#   pipewire_pulse_start DIR                then PipeWire's PulseAudio server (pipewire-pulse) for
#                                           PulseAudio's clients; fails if it does not come up
#   pipewire_record FILE.wav                records the sink's monitor (16-bit 48 kHz mono) in the
#                                           background
#   pipewire_record_stop                    ends the recording; idempotent
#   pipewire_stop                           ends the recording and stops the servers; idempotent
# Needs tmux_cmd from tmux_lib.sh if tmux is used (the watcher ends that too).

source "$(dirname "${BASH_SOURCE[0]}")/work_lib.sh"

pipewire_pids=()
pipewire_pid_file=
pipewire_watch_pid=
pipewire_pulse_pid=
pipewire_record_pid=

pipewire_started() {
  pipewire_pids+=("$1")
  echo "$1" >>"$pipewire_pid_file"
}

pipewire_default_sink_is_ours() {
  pw-metadata -n default 0 default.audio.sink 2>/dev/null | grep -q '"name":"taston_line"'
}

pipewire_start() {
  local dir=$1 session_manager=${2:-wireplumber}
  export XDG_RUNTIME_DIR="$dir/run" HOME="$dir"
  unset PIPEWIRE_REMOTE PULSE_SERVER DISPLAY
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  pipewire_pid_file="$dir/servers.pid"
  : >"$pipewire_pid_file"
  # The watcher reads the file when it acts: servers started after it are stopped too.
  e2e_guard "xargs -r kill <'$pipewire_pid_file'"
  pipewire_watch_pid=$!
  local bus
  if ! bus=$(dbus-launch --sh-syntax); then
    echo "FAIL: no D-Bus session bus" >&2
    return 1
  fi
  eval "$bus"
  export DBUS_SESSION_BUS_ADDRESS
  pipewire_started "$DBUS_SESSION_BUS_PID"
  pipewire >"$dir/pipewire.log" 2>&1 &
  pipewire_started "$!"
  if ! e2e_until 10 pw-cli info 0; then
    cat "$dir/pipewire.log" >&2
    echo "FAIL: PipeWire did not start" >&2
    return 1
  fi
  if [ "$session_manager" = wireplumber ]; then
    wireplumber >"$dir/wireplumber.log" 2>&1 &
    pipewire_started "$!"
  fi
  # Lingers after pw-cli has gone.
  pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=taston_line
    node.description="Taston Line" media.class=Audio/Sink object.linger=true
    audio.position=[MONO] audio.rate=48000 }' >/dev/null
  if [ "$session_manager" = wireplumber ] && ! e2e_until 10 pipewire_default_sink_is_ours; then
    cat "$dir/wireplumber.log" >&2
    echo "FAIL: WirePlumber did not make taston_line the default sink" >&2
    return 1
  fi
}

pipewire_pulse_start() {
  pipewire-pulse >"$1/pipewire-pulse.log" 2>&1 &
  pipewire_started "$!"
  pipewire_pulse_pid=$!
  if ! e2e_until 10 pactl info; then
    cat "$1/pipewire-pulse.log" >&2
    echo "FAIL: pipewire-pulse did not start" >&2
    return 1
  fi
}

# At 10 ms the recording itself loses a cycle now and then (in a virtual machine): what it
# heard would seem to have moved.
pipewire_record() {
  pw-record --target taston_line -P '{ stream.capture.sink=true }' --rate 48000 --channels 1 \
    --format s16 --latency 100ms "$1" &
  pipewire_record_pid=$!
}

pipewire_record_stop() {
  if [ -n "$pipewire_record_pid" ]; then
    kill "$pipewire_record_pid" 2>/dev/null || true
    wait "$pipewire_record_pid" 2>/dev/null || true
    pipewire_record_pid=
  fi
}

pipewire_stop() {
  pipewire_record_stop
  # The session manager first, the bus last.
  local i
  for ((i = ${#pipewire_pids[@]} - 1; i >= 0; i--)); do
    kill "${pipewire_pids[$i]}" 2>/dev/null || true
    wait "${pipewire_pids[$i]}" 2>/dev/null || true
  done
  pipewire_pids=()
  if [ -n "$pipewire_watch_pid" ]; then
    kill "$pipewire_watch_pid" 2>/dev/null || true
    pipewire_watch_pid=
  fi
}
