#!/usr/bin/env bash
# The built program in real time without a sound device (keys from the terminal in tmux, so the
# waits are real; the recording is rendered from the stamped writes): three slots typed ahead
# must come out sample for sample as the timing reference has them, every key-on of channel 0
# (tl + tp + 10) ms after the one before and each pause adding zp, however busy the machine was.
# Usage: timing_test.sh DIR   (DIR is the build directory: taston, TASTON.cfg, tools/timing_check)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"

e2e_work

# The sample configuration's slots 5, J (22) and 0 (10), with TL:1 TP:1 ZP:1.
rows=(089987654 ABCD 0P11833)
play_ms=$(((9 + 4 + 6) * 210 + 1000 + 3 * 10))

start_shell
# An audio driver that does not exist: no device, the recording alone.
send "cd '$TASTON_DIR' && SDL_AUDIODRIVER=none_at_all TASTON_WAV='$work/run.wav' ./taston; echo \"STATUS=\$?\"" Enter
past_card_screen
start=$(date +%s%N)
send 5 J 0
wait_for 'ausgegeben ==>0P11833' 20
wait_for "$prompt_row" 5
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
send Escape
wait_for 'STATUS=0' 10

if ((elapsed_ms < play_ms)); then
  echo "FAIL: the sequences took ${elapsed_ms} ms, less than their ${play_ms} ms: no real waits" >&2
  exit 1
fi
echo "played in real time: ${elapsed_ms} ms for ${play_ms} ms of sequences"
"$TASTON_DIR/tools/timing_check" "$work/run.wav" 100 100 1000 "${rows[@]}" ||
  { echo "FAIL: the recording is not the timing reference" >&2; exit 1; }
echo "timing test passed"
