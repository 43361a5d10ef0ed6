#!/usr/bin/env bash
# The same sound on every target: all 24 slots from a pipe, recorded by a cross build's program
# through the emulator and by the build machine's own, must be the same file byte for byte, with
# the silent chip skipped and fully synthesized.
# Usage: same_recording_test.sh CFG REFERENCE_TASTON EMULATOR... TARGET_TASTON
set -euo pipefail
cfg=$1
reference=$2
target=("${@:3}")
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work

for chip in skip full; do
  printf "$all_slots_keys" | "$reference" -c "$cfg" --device none --chip "$chip" \
    -o "$work/reference-$chip.wav" >/dev/null
  printf "$all_slots_keys" | "${target[@]}" -c "$cfg" --device none --chip "$chip" \
    -o "$work/target-$chip.wav" >/dev/null
  [ -s "$work/reference-$chip.wav" ] || fail "the reference made no recording (--chip $chip)"
  cmp "$work/reference-$chip.wav" "$work/target-$chip.wav" ||
    fail "the target's recording differs from the reference's (--chip $chip)"
  echo "--chip $chip: $(stat -c %s "$work/target-$chip.wav") bytes the same"
done
