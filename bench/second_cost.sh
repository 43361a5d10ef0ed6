#!/usr/bin/env bash
# The instructions one second of sound costs in each state (second_cost.cpp): the count for
# 1 + N seconds less the count for 1, over N, so that the start and the settling drop out.
# Counted by callgrind for this machine's build, or, with an emulator given (a cross build's
# qemu-user and its -L sysroot), by qemu executing one instruction per block and logging each
# block it runs: the target's own instructions, exactly.
# Usage: second_cost.sh SECOND_COST [QEMU -L SYSROOT]
set -euo pipefail
program=$1
emulator=("${@:2}")

count() {  # count STATE SECONDS: instructions executed
  if ((${#emulator[@]})); then
    "${emulator[@]}" -singlestep -d nochain,exec -D /dev/stdout "$program" "$1" "$2" |
      grep -c '^Trace'
  else
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$1" "$2" 2>&1 |
      sed -n 's/.*Collected : //p'
  fi
}

n=$( ((${#emulator[@]})) && echo 1 || echo 10)
for state in playing silent prompt; do
  base=$(count "$state" 1)
  more=$(count "$state" $((1 + n)))
  echo "$state: $(((more - base) / n)) instructions a second of sound"
done
