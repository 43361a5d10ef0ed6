#!/usr/bin/env bash
# The program stopped (SIGSTOP, or a terminal stop) in the middle of a sequence and continued:
# no receiver hears a symbol twice or misses one. Slot 1 played once for each stop point of
# stall_points.py (before a key-on, early, in the middle and late in a tone, in a gap), sound to a
# private PulseAudio's null sink; what the server played (its monitor) and the recording are
# decoded by multimon-ng and by spandsp. A tone the stop broke off early comes again whole; one
# that had sounded long enough is not sounded on.
# Usage: stall_test.sh DIR   (DIR holds the built taston, TASTON.cfg and tools/dtmf_heard)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(dirname "$0")
source "$here/pulse_lib.sh"
source "$here/dtmf_lib.sh"

e2e_work
e2e_at_exit pulse_stop
pulse_start "$work"
pulse_record "$work/line.raw"
python3 "$here/stall_points.py" "$build" "$work"
sleep 0.3
pulse_record_stop

points=$(python3 -c "import sys; sys.path.insert(0, '$here'); import stall_points; print(len(stall_points.POINTS))")
expected=$(printf '0301234567%.0s' $(seq "$points"))
status=0
for source in line device; do
  if [ "$source" = line ]; then
    heard=$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/line.raw")
    spandsp=$("$build/tools/dtmf_heard" "$work/line.raw" 48000)
  else
    heard=$(dtmf_heard "$work/device.wav")
    spandsp=$("$build/tools/dtmf_heard" "$work/device.wav")
  fi
  echo "$source: multimon-ng hears '$heard'"
  echo "$source: spandsp hears '$(head -1 <<<"$spandsp")'; tones (ms): $(tail -1 <<<"$spandsp")"
  [ "$heard" = "$expected" ] || { echo "FAIL: multimon-ng, $source" >&2; status=1; }
  [ "$(head -1 <<<"$spandsp")" = "$expected" ] || { echo "FAIL: spandsp, $source" >&2; status=1; }
done
[ "$status" = 0 ] || { echo "      expected '$expected'" >&2; exit 1; }
echo "stall test passed"
