#!/usr/bin/env bash
# The built taston in tmux, ended by signals in the middle of a tone: SIGTERM from outside, Ctrl-C
# typed in the terminal, SIGHUP from closing the terminal. Every time the chip is keyed off at
# once (the recording ends in silence, the last tone cut short), the recording is a valid WAV that
# decodes as the symbols sent so far, the status is 128 + the signal, and the shell's terminal
# works afterwards. Then a resized terminal: the screen fits the small one and is whole again
# when it grows back, and is narrow or wide by the new size.
# Usage: signal_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
TASTON_DIR=$(cd "$1" && pwd)
source "$(dirname "$0")/tmux_lib.sh"
source "$(dirname "$0")/dtmf_lib.sh"

e2e_work

# A program directory of its own: the sample configuration with tones of 1000 ms (TL:0), so that
# a signal sent from here surely lands inside a tone.
mkdir "$work/prog"
ln -s "$TASTON_DIR/taston" "$work/prog/taston"
sed 's/^TL:1/TL:0/' "$TASTON_DIR/TASTON.cfg" >"$work/prog/TASTON.cfg"
grep -aq '^TL:0' "$work/prog/TASTON.cfg" || { echo "FAIL: no TL line to lengthen" >&2; exit 1; }

# start_taston COMMAND [ENVIRONMENT]: runs it in the pane and goes on to the prompt.
start_taston() {
  send "cd '$work/prog' && ${2:+export $2 && }$1" Enter
  past_card_screen
}

# Slot 23 (K) sends 0P555P1234: a tone, a second of pause, then the first 5. Waits until that 5
# is echoed and well into its tone.
play_into_second_tone() {
  send k
  wait_for 'ausgegeben ==>0P5' 8
  sleep 0.4
}

# check_recording WAV: a valid recording that decodes as "05" and ends keyed off: the last 50 ms
# are quiet and the last tone is cut short of its 1000 ms.
check_recording() {
  local wav=$1 heard
  [ -s "$wav" ] || fail "no recording $wav"
  python3 - "$wav" <<'EOF' || fail "recording $wav does not end keyed off"
import array, math, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    assert w.getsampwidth() == 2, "not 16-bit"
    rate, channels = w.getframerate(), w.getnchannels()
    samples = array.array("h", w.readframes(w.getnframes()))
samples = samples[::channels]  # the first channel is enough
block = rate // 200  # 5 ms
levels = [math.sqrt(sum(s * s for s in samples[i:i + block]) / block)
          for i in range(0, len(samples) - block + 1, block)]
loud = [level > 1000 for level in levels]
assert any(loud), "no tone at all"
tail = samples[-rate // 20:]
peak = max(abs(s) for s in tail)
last = max(i for i, is_loud in enumerate(loud) if is_loud)
first = last
while first > 0 and loud[first - 1]:
    first -= 1
tone_ms = (last - first + 1) * 5
after_ms = (len(levels) - 1 - last) * 5
print(f"last tone {tone_ms} ms, then {after_ms} ms to the end; peak of the last 50 ms {peak}")
assert peak < 100, "the last 50 ms are not quiet"
assert 200 <= tone_ms <= 900, "the last tone was not cut short by the signal"
assert after_ms <= 300, "the recording went on long after the tone"
EOF
  heard=$(dtmf_heard "$wav") || fail "sox cannot read $wav"
  [ "$heard" = 05 ] || fail "$wav decodes as '$heard', not '05'"
}

start_shell

# SIGTERM from outside.
start_taston "SDL_AUDIODRIVER=dummy TASTON_WAV='$work/term.wav' ./taston; echo \"STATUS=\$?\""
play_into_second_tone
pid=$(taston_pid) || fail "taston not found"
kill -TERM "$pid"
wait_for 'STATUS=143' 5
check_recording "$work/term.wav"
check_shell_works
echo "SIGTERM: keyed off, recording complete, terminal restored"

# Ctrl-C typed in the terminal: SIGINT to the program.
start_taston "SDL_AUDIODRIVER=dummy TASTON_WAV='$work/int.wav' ./taston; echo \"STATUS=\$?\""
play_into_second_tone
send C-c
wait_for 'STATUS=130' 5
check_recording "$work/int.wav"
check_shell_works
echo "Ctrl-C: keyed off, recording complete, terminal restored"

# Two SIGTERMs at once: the second does not wait for the shutdown, but the terminal is still
# put right.
start_taston "SDL_AUDIODRIVER=dummy TASTON_WAV='$work/twice.wav' ./taston; echo \"STATUS=\$?\""
play_into_second_tone
pid=$(taston_pid) || fail "taston not found"
kill -TERM "$pid"
kill -TERM "$pid"
wait_for 'STATUS=143' 5
check_shell_works
echo "SIGTERM twice: ended at once, terminal restored"

# A resized terminal while the program waits for a key.
start_taston "SDL_AUDIODRIVER=dummy TASTON_WAV='$work/resize.wav' ./taston; echo \"STATUS=\$?\""
whole=$(screen_text)
[ "$(sed -n 25p <<<"$whole")" = "$prompt_row" ] || fail "prompt not on row 25"
tmux_cmd resize-window -t e2e -x 60 -y 20
# What fits: rows 1 to 19 and the status line on row 20, each cut at 60 columns.
fitted=$(python3 -c '
import sys
rows = sys.stdin.read().split("\n")[:25]
rows += [""] * (25 - len(rows))
print("\n".join(row[:60].rstrip() for row in rows[:19] + rows[24:25]))' <<<"$whole")
screen_is() { [ "$(screen_text)" = "$1" ]; }
e2e_until 5 screen_is "$fitted" || fail "the 60x20 terminal does not show what fits; expected:
$fitted"
[ "$(tail -n 1 <<<"$fitted")" = "$(python3 -c 'import sys; print(sys.argv[1][:60])' "$prompt_row")" ] ||
  fail "the prompt is not on the last row"
tmux_cmd resize-window -t e2e -x 80 -y 25
e2e_until 5 screen_is "$whole" || fail "the screen is not whole again at 80x25"
# Narrow or wide by the new size, as at the start: at 60 columns the program's windows are
# ignored, so the prompt a key draws clears the whole screen and begins on row 1; back at 80
# columns it is on row 25 again.
tmux_cmd resize-window -t e2e -x 60 -y 20
e2e_until 5 screen_is "$fitted" || fail "the 60x20 terminal does not show what fits a second time"
send M
narrow_prompt=$(python3 -c 'import sys; print(sys.argv[1][:60])' "$prompt_row")
first_row_is() { [ "$(screen_text | head -n 1)" = "$1" ]; }
e2e_until 5 first_row_is "$narrow_prompt" || fail "at 60 columns the prompt does not begin on row 1"
grep -q Zentrale <<<"$(screen_text)" && fail "at 60 columns the prompt did not clear the whole screen"
tmux_cmd resize-window -t e2e -x 80 -y 25
# A key read before the program took the new size is still drawn narrow: press it again until
# the prompt comes where a wide screen has it (another key only redraws the prompt).
prompt_on_row_25() { send M; sleep 0.2; [ "$(screen_text | sed -n 25p)" = "$prompt_row" ]; }
e2e_until 5 prompt_on_row_25 || fail "back at 80 columns the prompt is not on row 25"
send Escape
wait_for 'STATUS=0' 5
echo "resize: the small terminal shows what fits, the full size everything again; narrow or wide by the new size"

# SIGHUP: the terminal goes away, and the hang-up comes both from the terminal and from the shell.
# A wrapper that outlives it keeps the status, telling an exit from a death by a signal.
send clear Enter
wait_for '^READY\$ ?$' 5
start_taston "python3 -c 'import signal, subprocess, sys; signal.signal(signal.SIGHUP, lambda *_: None); code = subprocess.run([\"./taston\"]).returncode; open(sys.argv[1], \"w\").write(\"exit %d\" % code if code >= 0 else \"signal %d\" % -code)' '$work/hup.status'" \
  "SDL_AUDIODRIVER=dummy TASTON_WAV='$work/hup.wav'"
play_into_second_tone
pid=$(taston_pid) || fail "taston not found"
tmux_cmd kill-pane -t e2e
gone() { ! kill -0 "$1"; }
e2e_until 5 gone "$pid" || fail "taston still runs after the hang-up"
e2e_until 5 test -s "$work/hup.status" || true
status=$(cat "$work/hup.status" 2>/dev/null || echo none)
[ "$status" = "exit 129" ] || { echo "FAIL: '$status' after the hang-up, not 'exit 129'" >&2; exit 1; }
check_recording "$work/hup.wav"
echo "SIGHUP: keyed off, recording complete"

echo "signal test passed"
