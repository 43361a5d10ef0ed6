#!/usr/bin/env bash
# The sound through a real sound server: a private PulseAudio daemon with a null sink, taston
# in tmux playing through SDL's audio into it, the sink's monitor recorded with parec.
#   short: keys pressed as soon as the program lets them (the first one right after the card
#          screen) must come out as exactly their sequences (multimon-ng decodes the recording);
#          no sound driver named (SDL_AUDIODRIVER unset): the program finds the server itself;
#   long:  eight keys typed ahead play a minute of tones without a pause (ESC typed while the
#          last plays); the recording must decode as their sequences; the driver named
#          (SDL_AUDIODRIVER=pulseaudio).
# Either way the server must have played exactly what the program handed to the device (its own
# recording, TASTON_WAV): every tone edge the same time later, no dropout inside a tone.
# Usage: pulse_test.sh DIR [short|long]   (DIR is the build directory: taston, TASTON.cfg and
# tools/sound_check)
set -euo pipefail
build=$(cd "$1" && pwd)
mode=${2:-short}
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/pulse_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work
e2e_at_exit pulse_stop
pulse_start "$work"

# The program with the sample configuration, or for the long run a copy of it beside eight
# slots of 35 symbols each (35 x 210 ms: 7.35 s a key).
if [ "$mode" = long ]; then
  dir="$work/long"
  mkdir -p "$dir"
  cp "$build/taston" "$dir/"
  rows=("123A456B789C*0#D123A456B789C*0#D123" "D#0*C987B654A321D#0*C987B654A321D#0"
        "147*2580369#ABCD147*2580369#ABCD147" "ABCD0123456789*#ABCD0123456789*#ABC"
        "*#*#*#1212121234343434ABABABABCDCDC" "9876543210DCBA#*9876543210DCBA#*987"
        "D1D2D3D4D5D6D7D8D9D0DADBDCD*D#DDD1D" "00000111112222233333444445555566666")
  sed_script=
  for i in "${!rows[@]}"; do sed_script+="s/^0$((i + 1))=[^\r]*/0$((i + 1))=${rows[$i]}/;"; done
  sed "$sed_script" "$build/TASTON.cfg" >"$dir/TASTON.cfg"
  keys=(1 2 3 4 5 6 7 8)
  expected=$(printf '%s' "${rows[@]}")
  play_s=90
  driver="SDL_AUDIODRIVER=pulseaudio"
else
  dir="$build"
  keys=(5 J)
  expected=089987654ABCD
  play_s=10
  driver="-u SDL_AUDIODRIVER"
fi

pulse_record "$work/line.raw"

start_shell
send "cd '$dir' && env $driver TASTON_WAV='$work/device.wav' ./taston; echo \"STATUS=\$?\"" Enter
past_card_screen
if [ "$mode" = long ]; then
  # Typed ahead: each key waits until the sequence before it has ended. ESC typed ahead would
  # go ahead of them, so it comes while the last one plays, ending the run after it.
  send "${keys[@]}"
  wait_for "ausgegeben ==>${rows[7]:0:5}" "$play_s"
  send Escape
else
  play_slot 5 089987654
  play_slot J ABCD
  send Escape
fi
wait_for 'STATUS=0' "$play_s"
sleep 0.3
pulse_record_stop

heard=$(dtmf_heard -t raw -r 48000 -e signed -b 16 -c 1 "$work/line.raw")
expect_heard "the sound server carried" "$expected" "$heard"
echo "heard all ${#expected} symbols: $heard"

if ! "$build/tools/sound_check" "$work/device.wav" "$work/line.raw" 48000; then
  echo "FAIL: the sound server did not play the device stream as it was handed over" >&2
  exit 1
fi
echo "pulse test ($mode) passed"
