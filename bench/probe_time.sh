#!/usr/bin/env bash
# The card probe without a card: the program is started with no card on its bus (TASTON_OPL=none)
# and ESC waiting in its input, so it probes 388h and 200h-270h (58 port pairs, four register
# writes each, 8 ms a pair by the 1 ms waits), shows the no-card screen and ends at once. Prints
# the wall time of whole runs (start-up and exit included): median and worst of five.
# Usage: probe_time.sh TASTON
set -euo pipefail
program=$(realpath "$1")
cd "$(dirname "$program")"
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  printf '\033' | TASTON_OPL=none "$program" >/dev/null 2>&1
  times+=($((($(date +%s%N) - start) / 1000000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "probe without a card, whole runs: ${times[*]} ms; median ${sorted[2]} ms, worst ${sorted[4]} ms" \
  "(the waits alone: 58 x 8 = 464 ms)"
