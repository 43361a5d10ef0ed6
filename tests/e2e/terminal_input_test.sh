#!/usr/bin/env bash
# A terminal's reply strings are no keys, and keys typed faster than they play are held as the
# PC's keyboard buffer held them: fifteen, the rest dropped with a beep, ESC ahead of them (see
# terminal_input.py). The recording is decoded by multimon-ng.
# Usage: terminal_input_test.sh DIR   (DIR is the build directory: taston, TASTON.cfg)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$0")
source "$here/dtmf_lib.sh"
e2e_work

# Slot 1: a tone and a second's pause; slot 24 (L): one tone. Tone and gap 100 ms each.
sed -e 's/^TP:.*/TP:1\r/' -e 's/^ZP:.*/ZP:1\r/' -e 's/^01=.*/01=1P\r/' -e 's/^24=.*/24=2\r/' \
  "$build/TASTON.cfg" >"$work/short.cfg"
python3 "$here/terminal_input.py" "$build" "$work" "$work/short.cfg"
heard=$(dtmf_heard "$work/input.wav")
expect_heard "the session's recording has" "11222222222222222""1" "$heard"
echo "ok   the recording holds 1, 1, fifteen 2s, 1"
echo "terminal input test passed"
