#!/usr/bin/env bash
# The built taston keying a transmitter through a real rigctld (Hamlib's dummy rig, PTT by CAT),
# reached as Hamlib's network rig: taston -m 2 -r 127.0.0.1:PORT. Keys from a pipe and typed in
# tmux; rigctl polls the PTT all the while. PTT must be on from the lead before each sequence's
# first tone to the tail after its last, and off otherwise, with the lead and tail measured in
# the recording against the changes rigctld logged; off after SIGTERM in the middle of a tone
# and after ESC; a rigctld that dies or freezes in the middle of a sequence must not stop the
# program, which tells each failed command once the terminal is restored and ends with status 3;
# one restarted between two sequences is found again by the second; and a program stopped while
# keyed and continued in the background plays its sequence out and unkeys, writing nothing to the
# terminal until it is in front again, when it draws the whole screen anew.
# Usage: rig_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tmux_lib.sh"
source "$here/dtmf_lib.sh"

e2e_work
rigctld_pid=
poller_pid=
watcher_pid=
silent_pid=
front_pid=
slow_pid=
radio_pid=
e2e_at_exit 'for pid in $poller_pid $watcher_pid $rigctld_pid $silent_pid $front_pid $slow_pid $radio_pid; do kill "$pid" 2>/dev/null; kill -CONT "$pid" 2>/dev/null; done'

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

rigctl_t() { rigctl -m 2 -r "127.0.0.1:$port" t 2>/dev/null; }

# start_rigctld NAME [PORT]: a rigctld of its own on a free loopback port (or on PORT, as a
# restarted one), logging every command with its time to $work/NAME.rigctld.log.
start_rigctld() {
  local name=$1 i
  for ((i = 0; i < 5; i++)); do
    port=${2:-$(free_port)}
    rigctld -m 1 -P RIG -T 127.0.0.1 -t "$port" -vvvvv -Z >"$work/$name.rigctld.log" 2>&1 &
    rigctld_pid=$!
    for ((j = 0; j < 50; j++)); do
      if rigctl_t >/dev/null; then return 0; fi
      kill -0 "$rigctld_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$rigctld_pid" 2>/dev/null || true
    wait "$rigctld_pid" 2>/dev/null || true
  done
  echo "FAIL: rigctld did not start" >&2
  exit 1
}

stop_rigctld() {
  kill "$rigctld_pid" 2>/dev/null || true
  wait "$rigctld_pid" 2>/dev/null || true
  rigctld_pid=
}

# start_watching NAME: polls rigctl for the PTT state (wall clock before, after, state) and
# notes when the recording grows.
start_watching() {
  local name=$1
  rm -f "$work/$name.stop"
  (while :; do
    before=$(date +%s.%N)
    state=$(rigctl_t || echo x)
    echo "$before $(date +%s.%N) $state"
    sleep 0.05  # each rigctl takes rigctld's attention for a few ms
  done) >"$work/$name.polls" &
  poller_pid=$!
  python3 "$here/ptt_timing.py" watch "$work/$name.wav" "$work/$name.growth" "$work/$name.stop" &
  watcher_pid=$!
}

stop_watching() {
  local name=$1
  touch "$work/$name.stop"
  kill "$poller_pid" 2>/dev/null || true
  wait "$poller_pid" "$watcher_pid" 2>/dev/null || true
  poller_pid= watcher_pid=
}

# ptt_commands NAME: the PTT states rigctld was asked for, in order, as one word ("0101").
ptt_commands() { sed -n 's/.*rigctl_set_ptt: set_ptt ptt=\([01]\).*/\1/p' "$work/$1.rigctld.log" | tr -d '\n'; }

# wait_for_commands NAME PATTERN SECONDS: until the commands so far match the regular expression.
wait_for_commands() {
  local i
  for ((i = 0; i < $3 * 20; i++)); do
    [[ $(ptt_commands "$1") =~ $2 ]] && return 0
    sleep 0.05
  done
  echo "FAIL: rigctld saw '$(ptt_commands "$1")', waited for /$2/" >&2
  exit 1
}

# start_piped NAME [OPTION...]: taston keyed through rigctld, its keys from a pipe written on
# fd 3, recording to $work/NAME.wav, standard error to $work/NAME.stderr. Sets pid.
start_piped() {
  local name=$1
  shift
  mkfifo "$work/$name.keys"
  (cd "$TASTON_DIR" && exec ./taston -m 2 -r "127.0.0.1:$port" -d none -o "$work/$name.wav" \
    "$@" <"$work/$name.keys" >/dev/null 2>"$work/$name.stderr") &
  pid=$!
  exec 3>"$work/$name.keys"
}

slot_sequence() { grep -aoE "^$1=[^[:space:]]*" "$TASTON_DIR/TASTON.cfg" | cut -d= -f2 | tr -d 'P'; }
seq1=$(slot_sequence 01)
seq2=$(slot_sequence 02)
seq3=$(slot_sequence 03)

# ---- a rig that cannot be opened, or a setting it cannot have: start-up errors ----
closed_port=$(free_port)
for args in "-m 2 -r 127.0.0.1:$closed_port" "-m 999999" "-P VOX" "--ptt-lead=-1"; do
  status=0
  (cd "$TASTON_DIR" && printf ' 1\033' | ./taston -d none $args >/dev/null 2>"$work/start.stderr") ||
    status=$?
  [ "$status" = 2 ] || { echo "FAIL: taston $args ended with status $status" >&2; exit 1; }
  grep -qE '^taston: (cannot open the rig|Hamlib knows no rig model|--ptt)' "$work/start.stderr" ||
    { echo "FAIL: taston $args says:" >&2; cat "$work/start.stderr" >&2; exit 1; }
done
echo "start-up: $(head -1 "$work/start.stderr")"

# ---- a "rigctld" that takes the connection and never answers ----
port=$(free_port)
python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
open(sys.argv[2], "w").close()
held = []
while True:
    held.append(s.accept()[0])
' "$port" "$work/listening" &
silent_pid=$!
e2e_until 5 test -e "$work/listening" || true
# A stop signal during the open ends the start at once.
mkfifo "$work/never"
(cd "$TASTON_DIR" && exec ./taston -d none -m 2 -r "127.0.0.1:$port" <"$work/never" \
  >/dev/null 2>&1) &
pid=$!
exec 4>"$work/never"
sleep 1
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
exec 4>&-
[ "$status" = 143 ] || { echo "FAIL: SIGTERM while the rig opened gave status $status" >&2; exit 1; }
kill "$silent_pid"
wait "$silent_pid" 2>/dev/null || true
silent_pid=
# Left alone, the open gives up with a start-up error. On a terminal the start-up message is
# drawn at once and, after a second, where the rig is awaited; here a rigctld that has stopped.
start_rigctld stopped
kill -STOP "$rigctld_pid"
start_shell
send "cd '$TASTON_DIR' && ./taston -d none -m 2 -r 127.0.0.1:$port 2>'$work/silent.stderr'; echo \"status \$?\"" Enter
started_at=$(date +%s%N)
wait_for 'Bitte etwas Geduld' 2
wait_for "waiting for the rig at 127.0.0.1:$port \.\.\." 3
awaited_ms=$((($(date +%s%N) - started_at) / 1000000))
wait_for '^status 2' 15
kill -CONT "$rigctld_pid"
stop_rigctld
tmux_cmd kill-session -t e2e
((awaited_ms < 2000)) || fail "the rig was said to be awaited only after $awaited_ms ms"
[ "$(wc -l <"$work/silent.stderr")" = 1 ] &&
  grep -q '^taston: the rig did not answer within [0-9]* s' "$work/silent.stderr" ||
  { echo "FAIL: a rig that never answers:" >&2; cat "$work/silent.stderr" >&2; exit 1; }
echo "start-up: the rig said to be awaited after $awaited_ms ms; $(cat "$work/silent.stderr")"

# ---- keys from a pipe: two slots, then ESC ----
start_rigctld pipe
start_watching pipe
start_piped pipe --screen "$work/pipe.screen"
# Hamlib waits 50 ms after each PTT off, in rigctld and in the program's client alike: a key
# right after the start's unkey, or right after a sequence, would find its PTT on late. So each
# slot is sent once the rig is idle.
printf ' ' >&3
wait_for_commands pipe '^0$' 10
sleep 0.3
printf '1' >&3
wait_for_commands pipe '^010$' 10
sleep 0.3
printf '2' >&3
wait_for_commands pipe '^01010$' 10
sleep 0.3
printf '\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
stop_watching pipe
[ "$status" = 0 ] || { echo "FAIL: the piped run ended with status $status" >&2; exit 1; }
[ "$(rigctl_t)" = 0 ] || { echo "FAIL: PTT left on after ESC" >&2; exit 1; }
[[ $(ptt_commands pipe) =~ ^010100+$ ]] ||
  { echo "FAIL: PTT commands '$(ptt_commands pipe)'" >&2; exit 1; }
[ ! -s "$work/pipe.stderr" ] || { echo "FAIL: stderr:" >&2; cat "$work/pipe.stderr" >&2; exit 1; }
heard=$(dtmf_heard "$work/pipe.wav")
[ "$heard" = "$seq1$seq2" ] || { echo "FAIL: the pipe run decodes as '$heard'" >&2; exit 1; }
# The recording laid on the wall clock: with a transmitter the waits are real, keys from a pipe
# or not, or the tones would not sit inside the keyed stretches.
python3 "$here/ptt_timing.py" check --wav "$work/pipe.wav" --growth "$work/pipe.growth" \
  --rigctld-log "$work/pipe.rigctld.log" --polls "$work/pipe.polls" \
  --tones "${#seq1},${#seq2}" --first-off
echo "pipe: PTT keyed around both sequences, off after ESC"

stop_rigctld

# ---- SIGTERM in the middle of a tone ----
start_rigctld term
start_piped term
printf ' ' >&3
wait_for_commands term '^0$' 10
sleep 0.3
printf '1' >&3
wait_for_commands term '^01$' 10
# Stopped, it would leave the transmitter keyed: with a rig a terminal stop is not taken.
kill -TSTP "$pid"
sleep 0.2
[ "$(cut -d' ' -f3 "/proc/$pid/stat")" != T ] || {
  kill -CONT "$pid"
  echo "FAIL: SIGTSTP stopped the program with the transmitter keyed" >&2
  exit 1
}
sleep 0.55  # into the third tone
killed_at=$(date +%s.%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
exec 3>&-
[ "$status" = 143 ] || { echo "FAIL: SIGTERM gave status $status" >&2; exit 1; }
[ "$(rigctl_t)" = 0 ] || { echo "FAIL: PTT left on after SIGTERM" >&2; exit 1; }
[[ $(ptt_commands term) =~ ^010+$ ]] ||
  { echo "FAIL: PTT commands after SIGTERM '$(ptt_commands term)'" >&2; exit 1; }
# Unkeyed at once, not after the sequence.
python3 - "$work/term.rigctld.log" "$killed_at" <<EOF2 || exit 1
import sys
sys.path.insert(0, "$here")
from ptt_timing import rigctld_changes
changes = rigctld_changes(sys.argv[1])
killed = float(sys.argv[2])
off = [t for t, state in changes if state == 0 and t > killed]
if not off or off[0] - killed > 0.1:
    sys.exit("FAIL: no PTT off within 100 ms of SIGTERM")
print(f"SIGTERM: PTT off {1000 * (off[0] - killed):.1f} ms after the signal")
EOF2
heard=$(dtmf_heard "$work/term.wav")
[ -n "$heard" ] && [ "$heard" = "${seq1:0:${#heard}}" ] && ((${#heard} < ${#seq1})) ||
  { echo "FAIL: the stopped run decodes as '$heard'" >&2; exit 1; }
echo "SIGTERM: PTT off at once, after '$heard' of '$seq1'"
stop_rigctld

# ---- rigctld gone in the middle of a sequence ----
start_rigctld lost
start_piped lost --screen "$work/lost.screen"
printf ' 1' >&3
wait_for_commands lost '^01$' 10
sleep 0.5
kill -KILL "$rigctld_pid"
wait "$rigctld_pid" 2>/dev/null || true
rigctld_pid=
printf '2\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
# The transmitter may still be keyed: a status of its own for a script to see.
[ "$status" = 3 ] || { echo "FAIL: with rigctld gone the program ended with status $status" >&2; exit 1; }
grep -q "Auf Wiedersehen" "$work/lost.screen" || { echo "FAIL: no exit screen" >&2; exit 1; }
heard=$(dtmf_heard "$work/lost.wav")
[ "$heard" = "$seq1" ] || { echo "FAIL: with rigctld gone the run decodes as '$heard'" >&2; exit 1; }
# Every command after rigctld went: slot 1's off, until slot 2's on took its place;
# slot 2's on, refused, so that nothing of slot 2 was sent; then the unkey at once, sent again
# until the end's bound (the exit screen's and the end's merged into it).
failed=$(grep -c '^taston: the rig did not take PTT' "$work/lost.stderr" || true)
grep -q '^taston: the rig did not take PTT off (due at [0-9.]* s): ' "$work/lost.stderr" &&
  grep -q '^taston: the rig did not take PTT on (due at [0-9.]* s): .*: its sequence was not sent$' "$work/lost.stderr" &&
  tail -1 "$work/lost.stderr" |
  grep -q '^taston: the rig did not take PTT off (at once): .* (sent [0-9]* times): the transmitter may still be keyed$' &&
  ((failed == 3)) && [ "$(wc -l <"$work/lost.stderr")" = "$failed" ] ||
  { echo "FAIL: stderr with rigctld gone:" >&2; cat "$work/lost.stderr" >&2; exit 1; }
echo "rigctld gone: the program went on; $failed failed commands told at the end"

# ---- rigctld restarted between two sequences: the second keys the new one ----
start_rigctld restart
start_piped restart
printf ' ' >&3
wait_for_commands restart '^0$' 10
sleep 0.3
printf '1' >&3
wait_for_commands restart '^010$' 10
sleep 0.3  # the unkey answered (rigctld answers 50 ms after it): else it goes again, to the new one
stop_rigctld
start_rigctld restarted "$port"
sleep 0.3
printf '2' >&3
wait_for_commands restarted '^10$' 10
printf '\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
stop_rigctld
# Every command reached a rigctld: nothing failed, nothing to tell.
[ "$status" = 0 ] || { echo "FAIL: with rigctld restarted the program ended with status $status" >&2; exit 1; }
[ ! -s "$work/restart.stderr" ] ||
  { echo "FAIL: stderr with rigctld restarted:" >&2; cat "$work/restart.stderr" >&2; exit 1; }
[[ $(ptt_commands restarted) =~ ^100+$ ]] ||
  { echo "FAIL: the restarted rigctld saw '$(ptt_commands restarted)'" >&2; exit 1; }
heard=$(dtmf_heard "$work/restart.wav")
[ "$heard" = "$seq1$seq2" ] || { echo "FAIL: with rigctld restarted the run decodes as '$heard'" >&2; exit 1; }
echo "rigctld restarted: the next sequence keyed the new one"

# ---- the rigctld in front of the radio restarted in the middle of a sequence ----
# The radio is a rigctld of its own, which keeps its PTT; the program reaches it through a second
# one, killed during slot 1 and started again on its port 3.5 s later: the unkey, refused
# meanwhile, is sent until the radio has it.
start_rigctld radio
radio_port=$port radio_pid=$rigctld_pid
front_port=$(free_port)
start_front() {
  rigctld -m 2 -r "127.0.0.1:$radio_port" -T 127.0.0.1 -t "$front_port" >/dev/null 2>&1 &
  front_pid=$!
}
start_front
port=$front_port
e2e_until 5 rigctl_t || fail "the front rigctld did not start"
start_piped chain
printf ' ' >&3
wait_for_commands radio '^0$' 10
sleep 0.3
printf '1' >&3
wait_for_commands radio '^01$' 10
sleep 0.5
kill -KILL "$front_pid"
wait "$front_pid" 2>/dev/null || true
sleep 3.5  # slot 1 ends meanwhile: its unkey is refused
back_at=$(date +%s.%N)
start_front
port=$radio_port
unkeyed() { [ "$(rigctl_t)" = 0 ]; }
e2e_until 3 unkeyed || fail "the radio stayed keyed after the front rigctld came back"
printf '\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
kill "$front_pid" 2>/dev/null || true
wait "$front_pid" 2>/dev/null || true
rigctld_pid=$radio_pid
stop_rigctld
python3 - "$work/radio.rigctld.log" "$back_at" <<EOF2 || exit 1
import sys
sys.path.insert(0, "$here")
from ptt_timing import rigctld_changes
back = float(sys.argv[2])
off = [t for t, state in rigctld_changes(sys.argv[1]) if state == 0 and t > back]
if not off or off[0] - back > 1.0:
    sys.exit("FAIL: the radio was not unkeyed within a second of the front rigctld's return")
print(f"front rigctld restarted: the radio unkeyed {1000 * (off[0] - back):.0f} ms after its return")
EOF2
# Late, and told: the status says to look at the transmitter.
[ "$status" = 3 ] || fail "with the front rigctld restarted the program ended with status $status"
grep -qE '^taston: the rig took PTT off \(due at [0-9.]+ s\) [0-9.]+ s late, sent [0-9]+ times \(before: .*\)$' \
  "$work/chain.stderr" && [ "$(wc -l <"$work/chain.stderr")" = 1 ] ||
  { echo "FAIL: stderr with the front rigctld restarted:" >&2; cat "$work/chain.stderr" >&2; exit 1; }
echo "front rigctld restarted: $(cat "$work/chain.stderr")"

# ---- a slow link: each answer 0.4 s late ----
# The first tone waits for the rig's confirmation of PTT on, which comes 0.4 s after rigctld
# took the command: the lead rigctld sees is 0.4 s longer, and nothing of the sequence moves.
start_rigctld slow
rig_port=$port
port=$(free_port)
python3 "$here/slow_link.py" "$port" "$rig_port" 0.4 "$work/slow.ready" &
slow_pid=$!
e2e_until 5 test -e "$work/slow.ready" || fail "the slow link did not start"
start_watching slow
start_piped slow
printf ' ' >&3
wait_for_commands slow '^0$' 20
sleep 0.8
printf '1' >&3
wait_for_commands slow '^010$' 10
sleep 0.8
printf '\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
stop_watching slow
kill "$slow_pid"
wait "$slow_pid" 2>/dev/null || true
port=$rig_port
stop_rigctld
[ "$status" = 0 ] || fail "over the slow link the program ended with status $status"
[ ! -s "$work/slow.stderr" ] || { echo "FAIL: stderr over the slow link:" >&2; cat "$work/slow.stderr" >&2; exit 1; }
heard=$(dtmf_heard "$work/slow.wav")
[ "$heard" = "$seq1" ] || fail "over the slow link the run decodes as '$heard'"
python3 "$here/ptt_timing.py" check --wav "$work/slow.wav" --growth "$work/slow.growth" \
  --rigctld-log "$work/slow.rigctld.log" --tones "${#seq1}" --first-off --lead-at-least 600
echo "slow link: no tone before the rig confirmed PTT on"

# ---- rigctld frozen in the middle of a sequence: the program ends all the same ----
start_rigctld frozen
start_piped frozen
printf ' ' >&3
wait_for_commands frozen '^0$' 10
sleep 0.3
printf '1' >&3
wait_for_commands frozen '^01$' 10
sleep 0.5
kill -STOP "$rigctld_pid"
sleep 2.5  # the sequence ends meanwhile; its unkey hangs in the rig
esc_at=$(date +%s)
printf '\033' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
ended_after=$(($(date +%s) - esc_at))
kill -CONT "$rigctld_pid"
stop_rigctld
[ "$status" = 3 ] || { echo "FAIL: with rigctld frozen the program ended with status $status" >&2; exit 1; }
# Hamlib's own timeouts would hold the end up for half a minute.
((ended_after <= 10)) || { echo "FAIL: with rigctld frozen the end took ${ended_after} s" >&2; exit 1; }
grep -q '^taston: the rig did not answer within [0-9]* ms: the transmitter may still be keyed$' \
  "$work/frozen.stderr" ||
  { echo "FAIL: stderr with rigctld frozen:" >&2; cat "$work/frozen.stderr" >&2; exit 1; }
echo "rigctld frozen: the program ended ${ended_after} s after ESC and said the PTT may be on"

# ---- typed in tmux: a slot, then ESC ----
start_rigctld tmux
start_watching tmux
start_shell
send "cd '$TASTON_DIR' && ./taston -m 2 -r 127.0.0.1:$port -d none -o '$work/tmux.wav'" Enter
past_card_screen
send 3
wait_for 'ausgegeben ==>' 5
wait_for "$prompt_row" 10
wait_for_commands tmux '^010$' 5
# Nothing of Hamlib's on the screen.
! screen_text | grep -qiE 'hamlib|rig_|rigctl|netrig|elapsed|error' || fail "Hamlib wrote on the screen"
sleep 0.3
send Escape
wait_for 'Auf Wiedersehen' 5
wait_for 'READY\$' 5
stop_watching tmux
[ "$(rigctl_t)" = 0 ] || fail "PTT left on after ESC in tmux"
[[ $(ptt_commands tmux) =~ ^0100+$ ]] || fail "PTT commands in tmux '$(ptt_commands tmux)'"
heard=$(dtmf_heard "$work/tmux.wav")
[ "$heard" = "$seq3" ] || fail "the tmux run decodes as '$heard'"
python3 "$here/ptt_timing.py" check --wav "$work/tmux.wav" --growth "$work/tmux.growth" \
  --rigctld-log "$work/tmux.rigctld.log" --polls "$work/tmux.polls" --tones "${#seq3}" --first-off
check_shell_works
stop_rigctld

# ---- stopped while keyed and continued in the background (bg) ----
start_rigctld bg
send "./taston -m 2 -r 127.0.0.1:$port -d none -o '$work/bg.wav'" Enter
past_card_screen
wait_for_commands bg '^0$' 10
sleep 0.3
send 1
wait_for_commands bg '^01$' 10
sleep 0.5
kill -STOP "$(taston_pid)"
wait_for 'Stopped' 5
# What reaches the terminal while the program is in the background: the shell's lines alone.
tmux_cmd pipe-pane -t e2e -o "cat >'$work/bg.terminal'"
send bg Enter
# Setting the terminal's mode from the background would stop it again at once, keyed; it plays
# the sequence out and unkeys, and draws nothing meanwhile (its echo and the prompt after it
# would come as cursor moves and colours, which the shell's lines have none of).
wait_for_commands bg '^010$' 10
sleep 0.5
tmux_cmd pipe-pane -t e2e
grep -q 'bg' "$work/bg.terminal" || fail "the pane's output was not captured"
if grep -qaP '\e\[[0-9]+;[0-9]+H|\e\[[0-9;]*m' "$work/bg.terminal"; then
  fail "the program wrote to the terminal in the background: $(cat -v "$work/bg.terminal")"
fi
send fg Enter
wait_for "$prompt_row" 10
# Drawn anew, whole: the title box is back over the shell's lines.
wait_for 'WAHLTAST-SENDUNG' 5
send Escape
wait_for 'READY\$' 10
[ "$(rigctl_t)" = 0 ] || fail "PTT left on after bg, fg and ESC"
[[ $(ptt_commands bg) =~ ^0100+$ ]] || fail "PTT commands after bg '$(ptt_commands bg)'"
heard=$(dtmf_heard "$work/bg.wav")
[ "$heard" = "$seq1" ] || fail "the run continued in the background decodes as '$heard'"
check_shell_works
# Ended by a signal while in the background: it leaves the terminal's settings to the shell (from
# there, setting them would stop it on its way out) and ends.
send "./taston -m 2 -r 127.0.0.1:$port -d none -o '$work/bg-term.wav'" Enter
past_card_screen
kill -STOP "$(taston_pid)"
wait_for 'Stopped' 5
send "bg; sleep 0.5; kill -TERM %1; wait %1; echo \"STATUS=\$?\"" Enter
wait_for 'STATUS=143' 10
[ "$(rigctl_t)" = 0 ] || fail "PTT left on after SIGTERM in the background"
check_shell_works
stop_rigctld
echo "bg: the sequence played out in the background, unkeyed and drew nothing; fg drew the screen anew; SIGTERM there ended it"
echo "rig test passed"
