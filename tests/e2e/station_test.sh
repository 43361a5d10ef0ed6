#!/usr/bin/env bash
# The built program as a part of a station, keys from a pipe: timings in milliseconds (each
# tone and gap as given, sample for sample the timing reference, the first tone longer), the
# tones' levels and twist measured in the recording (and --chip full the same file), a transmit
# time-out with and without a rig, PTT on the data port against a real rigctld, and a bad value
# of each setting refused with status 2. Recordings are decoded by multimon-ng and spandsp.
# Usage: station_test.sh DIR   (DIR holds the built taston, TASTON.cfg and tools/)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/dtmf_lib.sh"
e2e_work
taston="$TASTON_DIR/taston"
tools="$TASTON_DIR/tools"
rigctld_pid=
e2e_at_exit 'if [ -n "$rigctld_pid" ]; then kill "$rigctld_pid" 2>/dev/null; fi'

# send NAME KEYS [OPTIONS...]: the card screen's key, KEYS and ESC from a pipe, recorded to
# $work/NAME.wav; the status in $status, standard error in $work/NAME.err.
send() {
  local name=$1 keys=$2
  shift 2
  status=0
  printf " %s\033" "$keys" | SDL_AUDIODRIVER=none_at_all "$taston" -c "$TASTON_DIR/TASTON.cfg" \
    -o "$work/$name.wav" "$@" >/dev/null 2>"$work/$name.err" || status=$?
}

# expect_both NAME EXPECTED: multimon-ng and spandsp hear EXPECTED in NAME's recording.
expect_both() {
  expect_heard "multimon-ng, $1:" "$2" "$(dtmf_heard "$work/$1.wav")"
  expect_heard "spandsp, $1:" "$2" "$("$tools/dtmf_heard" "$work/$1.wav" | head -1)"
}

# Fast dialling with a longer first digit and a short pause: slot 5 (089987654) and slot 0
# (0P11833). Each channel sounds the tone's length; the pair's envelope, 2 ms wider by the
# second channel's later key-on, measures within [tone, tone + 3] ms.
send fast 50 --tone-ms 50 --gap-ms 50 --first-tone-ms 150 --pause-ms 300
[ "$status" = 0 ] || fail "fast: status $status, $(cat "$work/fast.err")"
"$tools/timing_check" --exact=150 "$work/fast.wav" 50 50 300 089987654 0P11833 ||
  fail "fast: the recording is not the timing reference"
expect_heard "multimon-ng, fast:" 089987654011833 "$(dtmf_heard "$work/fast.wav")"
expect_heard "spandsp, fast:" 089987654011833 "$("$tools/dtmf_heard" "$work/fast.wav" | head -1)"
lengths=$("$tools/dtmf_heard" "$work/fast.wav" | sed -n 2p)
python3 - "$lengths" <<'PY' || fail "fast: tone lengths $lengths"
import sys
lengths = [float(x) for x in sys.argv[1].split()]
# Each sequence's first tone is the long one.
want = [150] + [50] * 8 + [150] + [50] * 5
assert len(lengths) == len(want), lengths
for got, tone in zip(lengths, want):
    assert tone <= got <= tone + 3, (got, tone)
PY
echo "ok   --tone-ms 50 --gap-ms 50 --first-tone-ms 150 --pause-ms 300: tones $lengths ms"

# A radio's microphone input: -30 dBFS, the high group 2 dB up (each at the nearest 0.75 dB
# step: -30 and -27.75); the library's synthesis gives the same file.
send quiet 1 --level -30 --twist 2
[ "$status" = 0 ] || fail "quiet: status $status, $(cat "$work/quiet.err")"
send quiet_full 1 --level -30 --twist 2 --chip full
cmp -s "$work/quiet.wav" "$work/quiet_full.wav" || fail "--chip full gives another recording"
expect_both quiet 0301234567
levels=$("$tools/dtmf_heard" --levels "$work/quiet.wav" | sed -n 3p)
python3 - "$levels" <<'PY' || fail "quiet: levels $levels"
import sys
levels = [tuple(float(v) for v in pair.split("/")) for pair in sys.argv[1].split()]
assert len(levels) == 10, levels
for low, high in levels:
    assert abs(low - -30) < 0.2 and abs(high - -27.75) < 0.2, (low, high)
PY
echo "ok   --level -30 --twist 2: low/high $(cut -d' ' -f1 <<<"$levels") dBFS, --chip full the same"

# The time-out without a rig: the sound never lasts longer; the rest is not sent, the next slot
# is played (the key loop goes on) and cut too.
send tot 12 --tot 1
[ "$status" = 4 ] || fail "tot: status $status, $(cat "$work/tot.err")"
grep -qx 'taston: the transmit time-out of 1 s cut the sequence 0301234567 after 03012: 34567 not sent' \
  "$work/tot.err" || fail "tot: $(cat "$work/tot.err")"
grep -q 'cut the sequence 0301234568 after 03012: ' "$work/tot.err" || fail "tot: the second slot"
expect_both tot 0301203012
# From the first tone's start to the fifth's end, in each sequence.
spans=$(python3 - "$work/tot.wav" <<'PY'
import array, sys, wave
w = wave.open(sys.argv[1])
rate = w.getframerate()
samples = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, x in enumerate(samples) if abs(x) > 1000]
tones = [[loud[0], loud[0]]]
for i in loud[1:]:
    if i - tones[-1][1] > rate // 50:
        tones.append([i, i])
    tones[-1][1] = i
assert len(tones) == 10, len(tones)
print(" ".join("%.3f" % ((tones[k + 4][1] - tones[k][0]) / rate) for k in (0, 5)))
PY
)
python3 -c "import sys; assert all(float(s) <= 1.0 for s in sys.argv[1:])" $spans ||
  fail "tot: sounded for $spans s"
echo "ok   --tot 1 without a rig: status 4, 03012 of each slot sent, sounding $spans s"

# Bad values: one line, the hint, status 2.
for args in "--tone-ms 19" "--gap-ms 10001" "--pause-ms 99" "--first-tone-ms x" "--level -17" \
  "--level -70" "--twist 50" "--twist 1" "--tot 0" "--tot 3601" "--ptt-data=1"; do
  status=0
  # shellcheck disable=SC2086
  "$taston" $args </dev/null >/dev/null 2>"$work/bad.err" || status=$?
  [ "$status" = 2 ] && [ "$(wc -l <"$work/bad.err")" = 2 ] &&
    head -1 "$work/bad.err" | grep -q '^taston: ' || fail "$args: status $status, $(cat "$work/bad.err")"
  echo "ok   $args: $(head -1 "$work/bad.err")"
done
status=0
TASTON_TOT=never "$taston" </dev/null >/dev/null 2>"$work/bad.err" || status=$?
[ "$status" = 2 ] && grep -qx 'taston: TASTON_TOT must be a number of seconds from 1 to 3600, not "never"' \
  "$work/bad.err" || fail "TASTON_TOT: status $status, $(cat "$work/bad.err")"

# PTT "on, data port" through a real rigctld (Hamlib's dummy rig, PTT by CAT), and the time-out
# counted from its PTT on to its PTT off: slot 1 (2.3 s keyed) cut after 1 s.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" -vvvvv -Z >"$work/rigctld.log" 2>&1 &
rigctld_pid=$!
e2e_until 10 rigctl -m 2 -r "127.0.0.1:$port" t >/dev/null 2>&1 || fail "rigctld did not start"
send rig 1 -m 2 -r "127.0.0.1:$port" --ptt-data --tot 1
[ "$status" = 4 ] || fail "rig: status $status, $(cat "$work/rig.err")"
# How much fits after the lead depends on how soon the rig confirms PTT on (Hamlib pauses after
# the start's unkey): the fourth tone, or not.
grep -qE 'cut the sequence 0301234567 after (030: 1234567|0301: 234567) not sent' "$work/rig.err" ||
  fail "rig: $(cat "$work/rig.err")"
kill "$rigctld_pid"
wait "$rigctld_pid" 2>/dev/null || true
rigctld_pid=
grep -q 'set_ptt ptt=3$' "$work/rigctld.log" || fail "rigctld was never asked for ptt=3"
grep -q 'set_ptt ptt=1$' "$work/rigctld.log" && fail "rigctld was asked for ptt=1"
keyed=$(python3 - "$work/rigctld.log" <<'PY'
import datetime, re, sys
on = None
spans = []
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"(\S+)-0000: rigctl_set_ptt: set_ptt ptt=(\d)$", line.strip())
    if not m:
        continue
    t = datetime.datetime.fromisoformat(m.group(1))
    if m.group(2) == "3":
        on = t
    elif on is not None:
        spans.append((t - on).total_seconds())
        on = None
print(" ".join("%.3f" % s for s in spans))
PY
)
[ -n "$keyed" ] && python3 -c "import sys; assert all(float(s) <= 1.0 for s in sys.argv[1:])" $keyed ||
  fail "rig: keyed for $keyed s"
expect_both rig 0301
echo "ok   --ptt-data --tot 1 against rigctld: set_ptt ptt=3, keyed $keyed s, status 4"
echo "station test passed"
