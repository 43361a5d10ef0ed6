#!/usr/bin/env bash
# One sequence from the command line, on the built program with no terminal at all (standard
# input /dev/null, output to files, as from cron): --send without any configuration (100 ms,
# 100 ms, 1 s) and with the timings of one, --slot from the configuration beside the program;
# each recording decoded by multimon-ng and by spandsp, the tones' lengths measured; nothing on
# standard output or error; timings, levels and a time-out that cuts a sent sequence, measured
# in the recording, and its log saying so; the log of each sequence in text and JSON (keys from a pipe too),
# read back by python3;
# the exit statuses of what ends a run before anything is sent; and through a real rigctld the
# log's PTT against the commands rigctld took.
# Usage: one_shot_test.sh DIR   (DIR holds the built taston, TASTON.cfg and tools/dtmf_heard)
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work
rigctld_pid=
e2e_at_exit 'kill $rigctld_pid 2>/dev/null'

spandsp_heard() { "$build/tools/dtmf_heard" "$1" | sed -n 1p; }
tone_lengths() { "$build/tools/dtmf_heard" "$1" | sed -n 2p; }

# decodes NAME EXPECTED: the recording NAME.wav heard as EXPECTED by both receivers.
decodes() {
  expect_heard "$1 (multimon-ng)" "$2" "$(dtmf_heard "$work/$1.wav")"
  expect_heard "$1 (spandsp)" "$2" "$(spandsp_heard "$work/$1.wav")"
}

# lengths NAME LOW HIGH: every tone of NAME.wav lasts from LOW to HIGH ms.
lengths() {
  local length
  for length in $(tone_lengths "$work/$1.wav"); do
    awk -v l="$length" -v lo="$2" -v hi="$3" 'BEGIN { exit !(l >= lo && l <= hi) }' ||
      fail "$1: a tone of $length ms, not $2-$3 ms: $(tone_lengths "$work/$1.wav")"
  done
}

# quiet NAME: nothing on standard output or standard error.
quiet() {
  [ ! -s "$work/$1.out" ] || fail "$1: standard output: $(cat "$work/$1.out")"
  [ ! -s "$work/$1.err" ] || fail "$1: standard error: $(cat "$work/$1.err")"
}

# ---- --send without any configuration: the program file alone, nothing in the user's folder ----
mkdir -p "$work/alone" "$work/home"
cp "$build/taston" "$work/alone/"
alone() {
  (cd "$work/home" && env -i PATH=/usr/bin:/bin HOME="$work/home" TZ=XYZ-5:30 \
    "$work/alone/taston" "$@" </dev/null)
}
status=0
alone --send '0301234567*#abcdP9' -d none -o "$work/send.wav" --log "$work/sent.log" \
  >"$work/send.out" 2>"$work/send.err" || status=$?
[ "$status" = 0 ] || fail "--send: status $status: $(cat "$work/send.err")"
quiet send
decodes send '0301234567*#ABCD9'
lengths send 100 110
echo "--send without a configuration: $(tone_lengths "$work/send.wav" | cut -d' ' -f1) ms tones"

# The card at the address BLASTER names, and no terminal even where one is: a pseudo-terminal as
# standard input and output, untouched and written nothing.
status=0
BLASTER=A220 script -qec "$work/alone/taston --send 0# -d none -o $work/blaster.wav" /dev/null \
  >"$work/blaster.out" 2>"$work/blaster.err" || status=$?
[ "$status" = 0 ] || fail "BLASTER=A220: status $status: $(cat "$work/blaster.err")"
quiet blaster
decodes blaster '0#'

# The timings of a configuration named: TL:3 TP:2, the tones 300 ms long.
sed 's/^TL:1/TL:3/; s/^TP:1/TP:2/' "$build/TASTON.cfg" >"$work/slow.cfg"
alone --send 4711 -c "$work/slow.cfg" -d none -o "$work/slow.wav" --log "$work/sent.log" \
  >"$work/slow.out" 2>"$work/slow.err"
quiet slow
decodes slow 4711
lengths slow 300 310

# ---- --send with timings, levels and a time-out: what goes out, and the log of the cut ----
# A 280 ms first tone, then 50/50 ms: the time-out of 1 s from the first tone's start falls in
# the gap after the eighth.
for format in text json; do
  status=0
  alone --send 0123456789 --tone-ms 50 --gap-ms 50 --first-tone-ms 280 --level -30 --twist 2 \
    --tot 1 -d none -o "$work/station.wav" --log "$work/cut.$format" --log-format "$format" \
    >"$work/station.out" 2>"$work/station.err" || status=$?
  [ "$status" = 4 ] && [ ! -s "$work/station.out" ] &&
    [ "$(cat "$work/station.err")" = "taston: the transmit time-out of 1 s cut the sequence 0123456789 after 01234567: 89 not sent" ] ||
    fail "--send with --tot: status $status, says: $(cat "$work/station.err")"
done
decodes station 01234567
python3 - "$("$build/tools/dtmf_heard" --levels "$work/station.wav" | sed -n '2,3p')" \
  "$work/cut.text" "$work/cut.json" <<'PY'
import json, sys
heard, text, js = sys.argv[1:]
lengths, levels = heard.split("\n")
lengths = [float(x) for x in lengths.split()]
assert 280 <= lengths[0] <= 283 and all(50 <= x <= 53 for x in lengths[1:]), lengths
for pair in levels.split():
    low, high = (float(v) for v in pair.split("/"))
    assert abs(low - -30) < 0.2 and abs(high - -27.75) < 0.2, levels
fields = open(text).read().split(" ")
assert fields[1:3] == ["send", "01234567"] and fields[4:] == ["cut:89", "none\n"], fields
o = json.loads(open(js).read())
assert (o["sequence"], o["cut"], o["not_sent"], o["ptt"]) == ("01234567", True, "89", "none"), o
assert fields[3] == f'{o["duration_ms"]}ms', (fields, o)
PY
echo "--send cut by --tot: $(cat "$work/cut.text")"

# ---- --slot: the sequence of key 5 beside the program, logged as JSON ----
(cd "$build" && TZ=UTC0 ./taston --slot 5 -d none -o "$work/slot.wav" --log "$work/sent.json" \
  --log-format json </dev/null >"$work/slot.out" 2>"$work/slot.err")
quiet slot
slot5=$(grep -aoE '^05=[^[:space:]]*' "$build/TASTON.cfg" | cut -d= -f2)
decodes slot "${slot5//P/}"
(cd "$build" && TASTON_LOG="$work/sent.json" TASTON_LOG_FORMAT=json TZ=UTC0 ./taston --slot a \
  -d none -o "$work/slot.wav" </dev/null >"$work/slot.out" 2>"$work/slot.err")
quiet slot

# Keys from a pipe log the same way: key 5, then ESC.
(cd "$build" && printf ' 5\033' | TZ=UTC0 ./taston -d none -o "$work/pipe.wav" \
  --log "$work/sent.json" --log-format json >/dev/null 2>"$work/pipe.err")
[ ! -s "$work/pipe.err" ] || fail "keys from a pipe: $(cat "$work/pipe.err")"

# The logs read back: text lines appended in order, JSON one object a line.
python3 - "$work/sent.log" "$work/sent.json" "$slot5" \
  "$(grep -aoE '^13=[^[:space:]]*' "$build/TASTON.cfg" | cut -d= -f2)" <<'PY'
import datetime, json, sys
text, js, slot5, slot13 = sys.argv[1:]
rows = [line.rstrip("\n").split(" ", 4) for line in open(text)]
assert [r[1:3] for r in rows] == [["send", "0301234567*#ABCDP9"], ["send", "4711"]], rows
for r in rows:
    t = datetime.datetime.fromisoformat(r[0])
    assert t.utcoffset() == datetime.timedelta(hours=5, minutes=30), r
    assert r[4] == "none", r
# 17 tones of 210 ms, the pause's 1 s and the 10 ms after the last; 4 of 510 ms and 10 ms.
assert [r[3] for r in rows] == [f"{17 * 210 + 1000 + 10}ms", f"{4 * 510 + 10}ms"], rows
objects = [json.loads(line) for line in open(js)]
assert [(o["key"], o["sequence"], o["ptt"]) for o in objects] == [
    ("5", slot5, "none"), ("A", slot13, "none"), ("5", slot5, "none")], objects
for o in objects:
    assert datetime.datetime.fromisoformat(o["time"]).utcoffset() == datetime.timedelta(0), o
    assert isinstance(o["duration_ms"], int) and o["duration_ms"] > 0, o
    assert "ptt_detail" not in o, o
PY
echo "logs: $(head -1 "$work/sent.log")"

# ---- what ends a run before anything is sent: status and the one line ----
ends() {
  local expected_status=$1 expected_line=$2 status=0
  shift 2
  alone "$@" >"$work/end.out" 2>"$work/end.err" || status=$?
  [ "$status" = "$expected_status" ] && [ ! -s "$work/end.out" ] &&
    grep -qxF "$expected_line" "$work/end.err" ||
    fail "taston $*: status $status, says: $(cat "$work/end.err")"
}
ends 2 "taston: --send must be DTMF symbols (0-9, *, #, A-D, P for a pause), and byte 5, 0x20, is none, not \"0301 234\"" \
  --send '0301 234' -d none -o "$work/x.wav"
ends 2 "taston: no sound card was found: nothing was sent" --send 1 -d none
ends 1 "taston: cannot open the configuration file $work/none.cfg: No such file or directory" \
  --send 1 -c "$work/none.cfg" -d none -o "$work/x.wav"
ends 2 "taston: will not write the log to $work/slow.cfg: it is the configuration file" \
  --send 1 -c "$work/slow.cfg" -d none -o "$work/x.wav" --log "$work/slow.cfg"
ends 2 "taston: will not write the recording and the log to the same file $work/x.wav" \
  --send 1 -d none -o "$work/x.wav" --log "$work/x.wav"
ends 2 "taston: will not write the log to $work/alone/taston: it is the program file" \
  --send 1 -d none -o "$work/x.wav" --log "$work/alone/taston"
ends 2 "taston: the log /dev/full could not be written (No space left on device); it holds the sequences sent up to there" \
  --send 1 -d none -o "$work/x.wav" --log /dev/full
status=0
alone --slot 1 -d none -o "$work/x.wav" >"$work/end.out" 2>"$work/end.err" || status=$?
[ "$status" = 1 ] && grep -q '^taston: no TASTON.cfg (in any letter case) found' "$work/end.err" ||
  fail "--slot without a configuration: status $status, says: $(cat "$work/end.err")"
echo "refusals: status 2 for a bad byte, no card, a log that is an input or cannot be written"

# ---- through rigctld: the log's PTT is what the rig confirmed ----
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" -vvvvv -Z >"$work/rigctld.log" 2>&1 &
rigctld_pid=$!
e2e_until 5 rigctl -m 2 -r "127.0.0.1:$port" t || fail "rigctld did not start"
status=0
alone --send 12 -m 2 -r "127.0.0.1:$port" -d none -o "$work/rig.wav" --log - --log-format json \
  >"$work/rig.out" 2>"$work/rig.err" || status=$?
[ "$status" = 0 ] || fail "with the rig: status $status: $(cat "$work/rig.err")"
decodes rig 12
commands=$(sed -n 's/.*rigctl_set_ptt: set_ptt ptt=\([01]\).*/\1/p' "$work/rigctld.log" | tr -d '\n')
[[ $commands =~ ^0+10+$ ]] || fail "rigctld took PTT '$commands'"
python3 - "$work/rig.err" <<'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 1, lines
o = json.loads(lines[0])
assert (o["key"], o["sequence"], o["ptt"]) == ("send", "12", "on-off confirmed"), o
# The 200 ms lead (less the first tone's writes) from the rig's confirmation of PTT on (behind
# Hamlib's pause after the start's unkey), two tones of 210 ms and the 10 ms after.
assert 600 <= o["duration_ms"] <= 750, o
PY
echo "with the rig: $(cat "$work/rig.err")"
echo "one-shot test passed"
