#!/usr/bin/env bash
# Keys from a pipe, sequences to a file: all 24 slots in one unattended run. The recording must
# decode (multimon-ng) as the 24 sequences of the sample file in key order, the run must not wait
# out the tones in real time, and the screen file must show what an operator would have seen.
# Usage: batch_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
dir=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work

# Expected: the sequences stored under 01= to 24=, in order.
expected=$(sample_sequences "$dir/TASTON.cfg")
pauses=$(grep -aoE '^[0-9]{2}=[^[:space:]]*' "$dir/TASTON.cfg" | cut -d= -f2 | tr -cd 'P' | wc -c)
symbols=${#expected}
# Each symbol takes tl + tp + 10 ms = 210 ms, each pause 1 s, with the sample's TL:1 TP:1 ZP:1.
playing_ms=$((symbols * 210 + pauses * 1000))

start=$(date +%s%N)
printf "$all_slots_keys" |
  (cd "$dir" && SDL_AUDIODRIVER=dummy_but_absent TASTON_WAV="$work/all.wav" \
    TASTON_SCREEN="$work/screen.txt" ./taston >"$work/stdout.txt" 2>"$work/stderr.txt")
elapsed_ms=$((($(date +%s%N) - start) / 1000000))

heard=$(dtmf_heard "$work/all.wav")
expect_heard "decoded" "$expected" "$heard"
echo "decoded all $symbols symbols of the 24 slots"

# No real waiting: the whole run takes a small part of what the tones last.
echo "batch run: ${elapsed_ms} ms for ${playing_ms} ms of tones"
if ((elapsed_ms * 2 > playing_ms)); then
  echo "FAIL: the batch run waited in real time" >&2
  exit 1
fi

grep -q "TASTON - DTMF-Wahltastensender auf dem FM-Chip. Auf Wiedersehen!" "$work/screen.txt" ||
  { echo "FAIL: screen file lacks the exit screen" >&2; cat "$work/screen.txt" >&2; exit 1; }
[ "$(wc -l <"$work/screen.txt")" = 25 ] || { echo "FAIL: screen file is not 25 rows" >&2; exit 1; }
awk '{ if (length($0) != 80) bad = 1 } END { exit bad }' "$work/screen.txt" ||
  { echo "FAIL: screen rows are not 80 columns" >&2; exit 1; }
# No sound device opened (no such driver): the one line says the recording had none to play on.
[ "$(wc -l <"$work/stderr.txt")" = 1 ] &&
  grep -q '^taston: the recording was made with no sound device to play on' "$work/stderr.txt" ||
  { echo "FAIL: messages on stderr:" >&2; cat "$work/stderr.txt" >&2; exit 1; }
# Keys from a pipe that stays open: the program waits at the prompt like at a terminal. Stopped
# there, it leaves the screen an operator would see: the title box, the menu and the prompt.
mkfifo "$work/keys"
(cd "$dir" && TASTON_SCREEN="$work/prompt.txt" exec ./taston <"$work/keys" >/dev/null 2>&1) &
pid=$!
exec 3>"$work/keys"
printf ' ' >&3
sleep 4  # the probe (half a second), the card screen's key, then the prompt
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
exec 3>&-
[ "$status" = 143 ] || { echo "FAIL: stopped at the prompt, status $status" >&2; exit 1; }
grep -q "WAHLTAST-SENDUNG FÜR ALLGEMEINE ANWENDUNG" "$work/prompt.txt" &&
  grep -q "Zentrale" "$work/prompt.txt" &&
  [ "$(sed -n 25p "$work/prompt.txt" | sed 's/ *$//')" = \
    "                   Bitte jetzt Tontaste betätigen!  ESC- zum DOS" ] ||
  { echo "FAIL: screen file at the prompt:" >&2; cat "$work/prompt.txt" >&2; exit 1; }
echo "batch test passed"
