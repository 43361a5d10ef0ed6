#!/usr/bin/env bash
# The first sequences after the start on a loaded machine: start_under_load.sh BUILD RUNS
# [pulse|pulse-suspend|pipewire-pulse|pipewire] [LOOPS] [CORES] [OPTION...]
# Everything runs on CORES only (taskset; 11-14 unless given), so that the rest of the machine is
# not disturbed: the sound server, LOOPS busy loops (4 unless given; 0: a quiet run), the monitor's
# recorder and the program (BUILD/taston, measured by BUILD/bench/start_under_load; the options go
# to the program). pulse-suspend is PulseAudio with module-suspend-on-idle (as a desktop's
# default.pa loads it: an idle sink suspended after a second); pipewire-pulse is PipeWire with its PulseAudio server, the program on SDL's
# pulseaudio driver; pipewire is PipeWire alone, no driver named.
set -euo pipefail
build=$1 runs=$2 server=${3:-pulse} loops=${4:-4} cores=${5:-11-14}
shift $(($# < 5 ? $# : 5))
if [ -z "${START_UNDER_LOAD_PINNED:-}" ]; then
  export START_UNDER_LOAD_PINNED=1
  exec taskset -c "$cores" "$0" "$build" "$runs" "$server" "$loops" "$cores" "$@"
fi
here=$(dirname "$0")
source "$here/../tests/e2e/work_lib.sh"
source "$here/../tests/e2e/pulse_lib.sh"
source "$here/../tests/e2e/pipewire_lib.sh"
e2e_work
busy=()
stop_load() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
e2e_at_exit stop_load
for ((i = 0; i < loops; i++)); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done
case $server in
  pulse)
    e2e_at_exit pulse_stop
    pulse_start "$work"
    kind=pulse
    ;;
  pulse-suspend)
    # As a desktop's PulseAudio has it (default.pa): a sink idle for a second is suspended.
    e2e_at_exit pulse_stop
    pulse_start "$work" "module-suspend-on-idle timeout=1"
    kind=pulse
    ;;
  pipewire-pulse)
    e2e_at_exit pipewire_stop
    unset SDL_AUDIODRIVER
    pipewire_start "$work"
    pipewire_pulse_start "$work"
    kind=pulse
    ;;
  pipewire)
    e2e_at_exit pipewire_stop
    unset SDL_AUDIODRIVER
    pipewire_start "$work"
    kind=pipewire
    ;;
  *) fail "no such server: $server" ;;
esac
echo "$server, $loops busy loops, all on cores $cores"
"$build/bench/start_under_load" "$build/taston" "$runs" "$kind" "$@"
