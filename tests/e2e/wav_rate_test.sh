#!/usr/bin/env bash
# Recordings at the rates telephone and radio software read: the built program, all 24 slots
# from a pipe, recorded at the chip's own rate and at 8000 and 48000 Hz (once by --wav-rate,
# once by TASTON_WAV_RATE). The resampled recordings must decode (multimon-ng and spandsp) as
# the 24 sequences, their tones as long as in the chip's recording to within one sample of their
# own rate; the chip-rate recording is the one the program always made.
# Usage: wav_rate_test.sh DIR   (DIR holds the built taston, TASTON.cfg and tools/rate_check)
set -euo pipefail
dir=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work

expected=$(sample_sequences "$dir/TASTON.cfg")

record() {  # record WAV [OPTION...]: the 24 slots from a pipe, no sound device
  local wav=$1
  shift
  printf "$all_slots_keys" | (cd "$dir" && ./taston -d none -o "$wav" "$@" >/dev/null 2>"$wav.stderr")
  [ ! -s "$wav.stderr" ] || { echo "FAIL: stderr:" >&2; cat "$wav.stderr" >&2; exit 1; }
}

record "$work/chip.wav"
record "$work/default.wav" --wav-rate 49716
cmp -s "$work/chip.wav" "$work/default.wav" ||
  { echo "FAIL: --wav-rate 49716 is not the chip's own recording" >&2; exit 1; }

for rate in 8000 48000; do
  record "$work/opt$rate.wav" --wav-rate "$rate"
  (cd "$dir" && printf "$all_slots_keys" |
    TASTON_WAV_RATE=$rate ./taston -d none -o "$work/var$rate.wav" >/dev/null 2>&1)
  cmp -s "$work/opt$rate.wav" "$work/var$rate.wav" ||
    { echo "FAIL: TASTON_WAV_RATE=$rate records otherwise than --wav-rate $rate" >&2; exit 1; }
  [ "$(soxi -r "$work/opt$rate.wav")" = "$rate" ] || { echo "FAIL: not at $rate Hz" >&2; exit 1; }
  heard=$(dtmf_heard "$work/opt$rate.wav")
  expect_heard "multimon-ng at $rate Hz hears" "$expected" "$heard"
  spandsp=$("$dir/tools/rate_check" "$work/chip.wav" "$work/opt$rate.wav") ||
    { echo "FAIL: the $rate Hz recording against the chip's" >&2; exit 1; }
  [ "$spandsp" = "$expected" ] ||
    { echo "FAIL: spandsp hears '$spandsp' at $rate Hz" >&2; exit 1; }
  echo "$rate Hz: multimon-ng and spandsp hear all ${#expected} symbols"
done
echo "wav rate test passed"
