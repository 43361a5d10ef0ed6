#!/usr/bin/env bash
# The command line of the built program: --help and --version answer and end; every bad form
# ends with status 2, one line and the usage hint on standard error, before anything is drawn
# (run at a terminal, the terminal stays as it was); each option wins over its variable; -c reads
# exactly the file it names.
# Usage: options_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work
taston="$TASTON_DIR/taston"

# Answers on standard output, nothing on standard error, status 0.
"$taston" --help >"$work/out" 2>"$work/err" || fail "--help: status $?"
grep -q '^Usage: taston \[OPTION\]' "$work/out" || fail "--help: no usage"
[ ! -s "$work/err" ] || fail "--help wrote to stderr"
"$taston" -V >"$work/version" 2>&1 || fail "-V: status $?"
[ "$(head -n 1 "$work/version")" = "taston 1.0.0" ] || fail "-V: $(cat "$work/version")"
grep -qx 'Copyright (c) 2026 the TASTON authors' "$work/version" &&
  grep -q '^License GPL-2.0-or-later' "$work/version" || fail "-V: no copyright or licence"
# As Debian's tools print them: within 80 columns.
width=$(cat "$work/out" "$work/version" | wc -L)
((width <= 80)) || fail "--help or --version $width columns wide"
# An answer that cannot be written is not given: status 2 and the reason.
for answer in --help --version; do
  status=0
  "$taston" $answer >/dev/full 2>"$work/err" || status=$?
  [ "$status" = 2 ] && grep -q '^taston: cannot write' "$work/err" ||
    fail "$answer to a full disk: status $status, $(cat "$work/err")"
done
echo "ok   --help and --version"

# Bad forms, at a terminal: status 2, the fault and the hint on stderr, the screen untouched.
start_shell
send "cd '$work'; T='$taston'" Enter
for args in "--bogus" "-x" "-c" "--wav" "stray" "--opl adlib" "--help=1" "--screen=" \
  "--wav-rate 7999" "--ptt-lead soon" "-m x"; do
  send clear Enter
  wait_for '^READY\$ ?$' 5
  send "\$T $args 2>err; echo \"STATUS=\$?\"" Enter
  wait_for 'STATUS=[0-9]+' 5
  grep -q 'STATUS=2$' <<<"$(screen_text)" || fail "$args: not status 2"
  # Only the command line, its status and the next prompt on the screen.
  [ "$(screen_text | grep -cv '^$')" = 3 ] || fail "$args: the program drew on the terminal"
  [ "$(wc -l <"$work/err")" = 2 ] || fail "$args: stderr $(cat "$work/err")"
  sed -n 1p "$work/err" | grep -q '^taston: ' || fail "$args: first line $(cat "$work/err")"
  sed -n 2p "$work/err" | grep -qx "Try 'taston --help' for more information." ||
    fail "$args: no usage hint"
  echo "ok   $args: $(head -n 1 "$work/err")"
done
check_shell_works

# ESCDELAY: a lone ESC at the prompt ends the program only once that many milliseconds have passed
# without the rest of an escape sequence.
send "cd '$TASTON_DIR' && ESCDELAY=1500 ./taston --device none -o '$work/esc.wav'; echo \"STATUS=\$?\"" Enter
wait_for 'Weiter mit einer beliebigen Taste' 10
send Space
wait_for "$prompt_row" 5
sent=$(date +%s%N)
send Escape
wait_for 'STATUS=0' 10
esc_ms=$((($(date +%s%N) - sent) / 1000000))
((esc_ms >= 1500 && esc_ms < 4000)) || fail "ESCDELAY=1500: the program ended ${esc_ms} ms after ESC"
echo "ok   ESCDELAY=1500: ended ${esc_ms} ms after a lone ESC"

# Each option over its variable: the recording and the screen go where the option says.
printf ' 1\033' >"$work/keys"
(cd "$TASTON_DIR" && TASTON_WAV="$work/variable.wav" TASTON_SCREEN="$work/variable.txt" \
  TASTON_OPL=none SDL_AUDIODRIVER=dummy_but_absent \
  ./taston -o "$work/option.wav" --screen "$work/option.txt" --opl emulated \
  <"$work/keys" >/dev/null 2>"$work/err") || fail "options over variables: status $?"
[ ! -e "$work/variable.wav" ] && [ ! -e "$work/variable.txt" ] || fail "a variable won"
[ "$(dtmf_heard "$work/option.wav")" = "0301234567" ] || fail "--wav: $(dtmf_heard "$work/option.wav")"
grep -q "Auf Wiedersehen" "$work/option.txt" || fail "--screen: no exit screen"
# --opl none over TASTON_OPL=emulated: no card, no recording.
(cd "$TASTON_DIR" && TASTON_OPL=emulated ./taston --opl=none --wav "$work/none.wav" \
  <"$work/keys" >"$work/none.txt" 2>&1) || fail "--opl none: status $?"
grep -q "Keine funktionsfähige Soundkarte gefunden" "$work/none.txt" || fail "--opl none: a card"
[ ! -e "$work/none.wav" ] || fail "--opl none recorded"
echo "ok   options win over their variables"

# An empty variable is an unset one: the run is the run without them.
(cd "$TASTON_DIR" && TASTON_WAV= TASTON_SCREEN= TASTON_WAV_RATE= TASTON_OPL= TASTON_CHIP= \
  TASTON_RIG_MODEL= TASTON_PTT_TYPE= ./taston --device none -o "$work/empty.wav" \
  <"$work/keys" >/dev/null 2>"$work/err") || fail "empty variables: status $?, $(cat "$work/err")"
[ "$(dtmf_heard "$work/empty.wav")" = "0301234567" ] || fail "empty variables: recording"
echo "ok   empty variables are unset ones"

# One form for a bad value, named as it was given: the option's with the usage hint, the
# variable's without it; status 2 both.
status=0
(cd "$TASTON_DIR" && ./taston --opl adlib <"$work/keys" >/dev/null 2>"$work/option.err") || status=$?
[ "$status" = 2 ] || fail "--opl adlib: status $status"
status=0
(cd "$TASTON_DIR" && TASTON_OPL=adlib ./taston <"$work/keys" >/dev/null 2>"$work/variable.err") ||
  status=$?
[ "$status" = 2 ] || fail "TASTON_OPL=adlib: status $status"
[ "$(sed -n 1p "$work/option.err" | sed 's/--opl/NAME/')" = \
  "$(sed 's/TASTON_OPL/NAME/' "$work/variable.err")" ] &&
  grep -qx 'taston: TASTON_OPL must be emulated, none or hardware, not "adlib"' "$work/variable.err" ||
  fail "two forms: $(cat "$work/option.err" "$work/variable.err")"
echo "ok   one form: $(cat "$work/variable.err")"

# -c FILE: exactly this file, from any folder; a missing one is "not present", status 1.
mkdir "$work/elsewhere"
sed 's/^01=[^[:space:]]*/01=987/' "$TASTON_DIR/TASTON.cfg" >"$work/mine.cfg"
(cd "$work/elsewhere" && SDL_AUDIODRIVER=dummy_but_absent "$taston" -c "$work/mine.cfg" \
  -o "$work/mine.wav" <"$work/keys" >/dev/null 2>&1) || fail "-c: status $?"
[ "$(dtmf_heard "$work/mine.wav")" = "987" ] || fail "-c: played $(dtmf_heard "$work/mine.wav")"
status=0
(cd "$TASTON_DIR" && "$taston" -c "$work/absent.cfg" <"$work/keys" >"$work/absent.txt" 2>&1) ||
  status=$?
[ "$status" = 1 ] || fail "-c missing file: status $status"
grep -q 'Datei "TASTON.cfg" nicht vorhanden!!!' "$work/absent.txt" || fail "-c missing: screen"
echo "ok   -c reads exactly its file"

# --device none: no device even where one opens (SDL's dummy driver), so keys from a pipe render
# the recording without real waits; with the device the same run waits out the tones.
timed_run() {
  local start
  start=$(date +%s%N)
  (cd "$TASTON_DIR" && SDL_AUDIODRIVER=dummy ./taston "$@" <"$work/keys" >/dev/null 2>&1)
  echo $((($(date +%s%N) - start) / 1000000))
}
# Slot 1: ten symbols of 210 ms each.
with_device_ms=$(timed_run -o "$work/device.wav")
without_device_ms=$(timed_run -d none -o "$work/nodevice.wav")
echo "slot 1: ${with_device_ms} ms with the dummy device, ${without_device_ms} ms with --device none"
((with_device_ms >= 2100)) || fail "the dummy device did not play in real time"
((without_device_ms * 4 < 2100)) || fail "--device none waited in real time"
[ "$(dtmf_heard "$work/nodevice.wav")" = "0301234567" ] || fail "--device none: recording"
# A device name the library does not offer: a start-up error; the names it offers are listed.
status=0
(cd "$TASTON_DIR" && SDL_AUDIODRIVER=dummy ./taston -d "no such device" <"$work/keys" \
  >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 2 ] && grep -q 'no sound device named "no such device"' "$work/err" &&
  [ ! -s "$work/out" ] || fail "unknown device: status $status, $(cat "$work/err")"
[ "$(SDL_AUDIODRIVER=dummy "$taston" --list-devices)" = "System audio output device" ] ||
  fail "--list-devices: $(SDL_AUDIODRIVER=dummy "$taston" --list-devices 2>&1)"
echo "ok   --device and --list-devices"
