#!/usr/bin/env bash
# rigctl's own options on the built taston: -C PARM=VAL[,...] reaches Hamlib (a network rig set
# up through it keys a real rigctld; a parameter the rig lacks is named, status 2), --rig-debug
# puts Hamlib's messages on stderr (none without it), and -s sets the speed of a CAT rig's serial
# port (a pseudo-terminal; Hamlib's trace shows the speed it set), over -C serial_speed as in
# rigctl.
# Usage: rig_options_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work
rigctld_pid=
pty_pid=
e2e_at_exit 'for pid in $rigctld_pid $pty_pid; do kill "$pid" 2>/dev/null; done'

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" -vvvvv >"$work/rigctld.log" 2>&1 &
rigctld_pid=$!
e2e_until 10 rigctl -m 2 -r "127.0.0.1:$port" t || fail "rigctld did not start"

printf ' 1\033' >"$work/keys"
printf ' \033' >"$work/no_slot"
keys=keys
# run NAME OPTION...: taston on $work/$keys, without a device; its status in $status.
run() {
  local name=$1
  shift
  status=0
  (cd "$TASTON_DIR" && ./taston -d none -o "$work/$name.wav" "$@" <"$work/$keys" >/dev/null \
    2>"$work/$name.err") || status=$?
}

# Hamlib's network rig set up through -C: slot 1 keyed on rigctld, stderr silent.
run conf -m 2 -C "rig_pathname=127.0.0.1:$port,timeout=2000" --set-conf retry=1
[ "$status" = 0 ] || fail "-C: status $status, $(cat "$work/conf.err")"
[ ! -s "$work/conf.err" ] || fail "-C: stderr $(cat "$work/conf.err")"
grep -q 'set_ptt ptt=1' "$work/rigctld.log" || fail "-C: rigctld was never keyed"
[ "$(dtmf_heard "$work/conf.wav")" = 0301234567 ] || fail "-C: recording"
echo "ok   -C PARM=VAL,... and --set-conf reach Hamlib"

# A parameter the rig lacks: named, status 2, from the option and from its variable alike.
run badconf -m 1 -P RIG -C timeout=100,no_such_parm=1
[ "$status" = 2 ] && grep -q 'no parameter "no_such_parm"' "$work/badconf.err" ||
  fail "-C no_such_parm: status $status, $(cat "$work/badconf.err")"
status=0
(cd "$TASTON_DIR" && TASTON_SET_CONF=no_such_parm=1 ./taston -m 1 -P RIG -d none <"$work/keys" \
  >/dev/null 2>"$work/badvar.err") || status=$?
[ "$status" = 2 ] && grep -q 'no parameter "no_such_parm"' "$work/badvar.err" ||
  fail "TASTON_SET_CONF: status $status, $(cat "$work/badvar.err")"
echo "ok   $(cat "$work/badconf.err")"

# --rig-debug: Hamlib's own messages on stderr.
keys=no_slot
run debug -m 2 -r "127.0.0.1:$port" --rig-debug trace
[ "$status" = 0 ] || fail "--rig-debug: status $status"
grep -q 'netrigctl_open' "$work/debug.err" || fail "--rig-debug trace: $(head -c 300 "$work/debug.err")"
echo "ok   --rig-debug trace: $(wc -l <"$work/debug.err") lines of Hamlib's"

# -s on a CAT rig (Yaesu FT-817) at a pseudo-terminal that never answers: the speed Hamlib set
# the port to, as its trace tells it; -s wins over -C serial_speed, as in rigctl.
python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
time.sleep(60)' >"$work/pty" &
pty_pid=$!
e2e_until 5 test -s "$work/pty" || fail "no pseudo-terminal"
tty=$(cat "$work/pty")
speed_set() { grep -o 'cfsetospeed=[0-9]*' "$work/$1.err" | sort -u | tr '\n' ' '; }
for case in "4800:-s 4800" "9600:-C serial_speed=9600" "4800:-C serial_speed=9600 --serial-speed 4800"; do
  expected=${case%%:*}
  # The rig is not there: a short timeout, no retry. Its failures are not what is tested here.
  run speed -m 1020 -r "$tty" -C timeout=50,retry=0 ${case#*:} --rig-debug trace
  [ "$(speed_set speed)" = "cfsetospeed=$expected " ] ||
    fail "${case#*:}: the port was set to '$(speed_set speed)'"
  echo "ok   ${case#*:}: the port at $expected baud"
done

# A PTT device that is missing, or that the user may not open: looked at before Hamlib opens it
# (which says only "IO error"), one line that says what to do, status 2. The device is a file of
# the test's, opened by a normal user (nobody) where the test runs as root.
# refused_device NAME PATTERN [COMMAND...] -- OPTION...: taston run by COMMAND (none: as it is).
refused_device() {
  local name=$1 pattern=$2 runner=()
  shift 2
  while [ "$1" != -- ]; do runner+=("$1") && shift; done
  shift
  status=0
  (cd "$TASTON_DIR" && "${runner[@]}" ./taston -d none "$@" <"$work/no_slot" >/dev/null \
    2>"$work/$name.err") || status=$?
  [ "$status" = 2 ] && [ "$(wc -l <"$work/$name.err")" = 1 ] && grep -q -- "$pattern" "$work/$name.err" ||
    fail "$name: status $status, stderr: $(cat "$work/$name.err")"
  echo "ok   $name: $(cat "$work/$name.err")"
}
refused_device "missing CM108 device" "^taston: cannot open the PTT's device $work/hidraw9: no such device" \
  -- -m 1 -P CM108 -p "$work/hidraw9"
refused_device "missing serial port" "^taston: cannot open the PTT's serial port $work/ttyUSB9: no such device" \
  -- -m 1 -P RTS -p "$work/ttyUSB9"
if [ "$(id -u)" = 0 ]; then
  chmod 711 "$work"
  mkdir -m 755 "$work/dev"
  install -m 600 /dev/null "$work/dev/hidraw0"
  install -m 660 -g dialout /dev/null "$work/dev/ttyS0"
  as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  refused_device "CM108 device not permitted" \
    "^taston: cannot open the PTT's device $work/dev/hidraw0: not permitted to user nobody (owner root, group root, mode 0600): give the device a udev rule (README: .Access to the PTT.s device.)$" \
    "${as_nobody[@]}" -- -m 1 -P CM108 -p "$work/dev/hidraw0"
  refused_device "serial port not permitted" \
    "^taston: cannot open the PTT's serial port $work/dev/ttyS0: not permitted to user nobody (the group dialout may open it): add the user to that group (sudo usermod -aG dialout nobody, then log in again) or give the device a udev rule (README: .Access to the PTT.s device.)$" \
    "${as_nobody[@]}" -- -m 1 -P RTS -p "$work/dev/ttyS0"
else
  echo "skip PTT devices not permitted: the test runs as a normal user, and makes them as root"
fi
