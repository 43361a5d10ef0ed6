#!/usr/bin/env bash
# Instructions a sample of the chip's synthesis under callgrind, start-up and set-up subtracted:
# each path and scenario of chip_cost run for 49 152 and 245 760 samples (1 s and 5 s of the
# chip's time, in 256-sample blocks); the figure is the difference of the counts over the
# difference of the samples.
#   chip_cost.sh BUILD_DIR
set -euo pipefail
cost="$1/bench/chip_cost"
short=49152
long=245760
instructions() {  # instructions PATH SCENARIO SAMPLES
  local out
  out="$(mktemp)"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$cost" "$1" "$2" "$3" >/dev/null 2>&1
  sed -n 's/^summary: *//p' "$out"
  rm -f "$out"
}
for scenario in sounding silent; do
  for path in core full; do
    a="$(instructions "$path" "$scenario" "$short")"
    b="$(instructions "$path" "$scenario" "$long")"
    awk -v a="$a" -v b="$b" -v n=$((long - short)) -v p="$path" -v s="$scenario" \
      'BEGIN { printf "%-9s %-5s %8.1f instructions a sample\n", s, p, (b - a) / n }'
  done
done
