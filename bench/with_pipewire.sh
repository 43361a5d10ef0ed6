#!/usr/bin/env bash
# Runs a command with a private PipeWire server and WirePlumber (a null sink, taston_line, as the
# default sink; no PulseAudio shim; SDL_AUDIODRIVER unset) that are stopped afterwards:
# with_pipewire.sh COMMAND [ARG...]; with WITH_PIPEWIRE_PULSE=1 also PipeWire's PulseAudio server
# (pipewire-pulse).
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/work_lib.sh"
source "$(dirname "$0")/../tests/e2e/pipewire_lib.sh"
e2e_work
e2e_at_exit pipewire_stop
unset SDL_AUDIODRIVER
pipewire_start "$work"
[ "${WITH_PIPEWIRE_PULSE:-0}" = 1 ] && pipewire_pulse_start "$work"
export SOUND_SERVER_PIDS="${pipewire_pids[*]}"
"$@"
