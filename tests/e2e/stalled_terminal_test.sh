#!/usr/bin/env bash
# A terminal that stops reading (a stalled ssh link, a paused window) while its size keeps
# changing holds up neither the chip nor the signals: slot 1 played meanwhile is, in the
# recording, sample for sample the timing reference (every tone and gap at its length); ESC and
# SIGTERM end the program with the terminal still not reading, and its settings are put back.
# Usage: stalled_terminal_test.sh DIR   (DIR is the build directory: taston, TASTON.cfg,
# tools/timing_check)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$0")
source "$here/work_lib.sh"
e2e_work

python3 "$here/stalled_terminal.py" tones "$build" "$work"
"$build/tools/timing_check" "$work/tones.wav" 100 100 1000 0301234567 ||
  fail "the tones played while the terminal did not read are not the timing reference"
echo "ok   tones at their length while the terminal did not read; ESC ended it"

python3 "$here/stalled_terminal.py" sigterm "$build" "$work"
echo "ok   SIGTERM obeyed while the terminal did not read"
echo "stalled terminal test passed"
