#!/usr/bin/env bash
# Runs a command with a private PulseAudio server (a null sink, taston_line, as the default sink)
# that is stopped afterwards: with_pulse.sh COMMAND [ARG...]
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/pulse_lib.sh"
work=$(mktemp -d)
trap 'pulse_stop; rm -rf "$work"' EXIT
pulse_start "$work"
export SOUND_SERVER_PIDS=$pulse_pid
"$@"
