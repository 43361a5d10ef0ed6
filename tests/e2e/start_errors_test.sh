#!/usr/bin/env bash
# The ways the built program refuses to start: each says why in one line on standard error and
# ends with status 2, before it draws or touches a port.
# Usage: start_errors_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -uo pipefail
cd "$1"
source "$(dirname "$0")/work_lib.sh"
e2e_work
failures=0

# expect NAME STDIN PATTERN [VAR=VALUE...]
expect() {
  local name=$1 input=$2 pattern=$3
  shift 3
  env "$@" ./taston <"$input" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" != 2 ] || ! grep -q -- "$pattern" "$work/err" || [ "$(wc -l <"$work/err")" != 1 ] ||
    [ -s "$work/out" ]; then
    echo "FAIL $name: status $status, stderr: $(cat "$work/err"), stdout $(wc -c <"$work/out") bytes" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name: $(cat "$work/err")"
  fi
}

printf ' \033' >"$work/keys"
expect "BLASTER outside the chip's ports" "$work/keys" "outside" TASTON_OPL=hardware BLASTER="A300 I5"
expect "unknown card" "$work/keys" 'TASTON_OPL must be' TASTON_OPL=adlib
expect "recording not writable" "$work/keys" "cannot write" TASTON_WAV="$work/missing/dir/x.wav"
((failures == 0))
