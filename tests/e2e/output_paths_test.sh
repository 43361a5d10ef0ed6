#!/usr/bin/env bash
# An output path that names the configuration the program will read, the program file or the
# other output is refused before anything is written: one line on standard error, status 2, the
# configuration and the program byte for byte as they were, no file created. Paths that name the
# same file differently (a link, a hard link, another spelling, a file not there yet) count too,
# and so do the files standard input and standard error are redirected to. A recording on a named
# pipe is refused; no output waits in open().
# Usage: output_paths_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -uo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work
failures=0

app="$work/app"
mkdir -p "$app" "$work/elsewhere"
cp "$build/taston" "$build/TASTON.cfg" "$app/"
cp "$app/TASTON.cfg" "$work/config.orig"
cp "$app/taston" "$work/taston.orig"
cp "$app/TASTON.cfg" "$work/other.cfg"
ln -s TASTON.cfg "$app/link.cfg"
ln "$app/TASTON.cfg" "$app/hard.cfg"
ln -s "$app/not-yet.wav" "$app/dangling.wav"

# refused NAME DIR PATTERN ARGS... : run in DIR (keys from a pipe), expect the refusal.
refused() {
  local name=$1 dir=$2 pattern=$3
  shift 3
  local before
  before=$(ls -A "$app" "$work/elsewhere")
  (cd "$dir" && printf ' 1\033' | env "$@" >"$work/out" 2>"$work/err")
  local status=$?
  local why=
  [ "$status" = 2 ] || why="status $status"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q -- "$pattern" "$work/err" || why="$why; stderr: $(cat "$work/err")"
  [ -s "$work/out" ] && why="$why; stdout written"
  cmp -s "$app/TASTON.cfg" "$work/config.orig" || why="$why; the configuration changed"
  cmp -s "$work/other.cfg" "$work/config.orig" || why="$why; other.cfg changed"
  cmp -s "$app/taston" "$work/taston.orig" || why="$why; the program changed"
  [ "$(ls -A "$app" "$work/elsewhere")" = "$before" ] || why="$why; a file was created"
  if [ -n "$why" ]; then
    echo "FAIL $name: $why" >&2
    failures=$((failures + 1))
    cp "$work/config.orig" "$app/TASTON.cfg"
  else
    echo "ok   $name: $(cat "$work/err")"
  fi
}

cfg='it is the configuration file'
refused "recording on the configuration" "$app" "$cfg" TASTON_WAV=TASTON.cfg ./taston
refused "screen file on the configuration" "$app" "$cfg" TASTON_SCREEN=./TASTON.cfg ./taston
refused "recording on a link to it" "$app" "$cfg" TASTON_WAV=link.cfg ./taston
refused "screen file on a hard link to it" "$app" "$cfg" TASTON_SCREEN="$app/hard.cfg" ./taston
refused "found through PATH" "$work/elsewhere" "$cfg" PATH="$app:$PATH" TASTON_WAV="$app/TASTON.cfg" taston
refused "the file named by -c" "$app" "$cfg" ./taston -c ../other.cfg -o "$work/other.cfg"
refused "recording on the program" "$app" 'it is the program file' ./taston -o taston
refused "both outputs on one new file" "$app" 'to the same file' TASTON_WAV=out.wav TASTON_SCREEN="$app/../app/out.wav" ./taston
# refused() sends standard output to $work/out, a file: the program's own text goes there.
refused "recording on standard output's file" "$app" 'and standard output to the same file' ./taston -o "$work/out"
refused "screen file on /dev/stdout" "$app" 'and standard output to the same file' ./taston --screen /dev/stdout
refused "both outputs through a dangling link" "$app" 'to the same file' TASTON_WAV=dangling.wav TASTON_SCREEN=not-yet.wav ./taston

# A screen file that could not be opened for writing at the end is refused at the start, before
# anything is played: the recording beside it is not made either.
nowhere="$work/missing/screen.txt"
ln -s "$nowhere" "$app/lost.txt"
refused "screen file in a missing folder" "$app" "cannot write the screen to $nowhere: No such file or directory" ./taston --screen "$nowhere"
refused "screen file on a folder" "$app" "cannot write the screen to $work/elsewhere: Is a directory" TASTON_SCREEN="$work/elsewhere" ./taston
refused "screen file below a file" "$app" "cannot write the screen to TASTON.cfg/s.txt: Not a directory" ./taston --screen TASTON.cfg/s.txt
refused "screen file through a link into a missing folder" "$app" "cannot write the screen to lost.txt: No such file or directory" ./taston --screen lost.txt
refused "recording beside a screen file that cannot be written" "$app" "cannot write the screen to $nowhere" TASTON_WAV=run.wav TASTON_SCREEN="$nowhere" ./taston
# A recording that cannot be made is told before the rig is looked for (here one nobody answers).
refused "recording in a missing folder, with a rig" "$app" "cannot write $work/missing/run.wav: No such file or directory" ./taston -m 2 -r 127.0.0.1:9 -o "$work/missing/run.wav"
if [ "$(id -u)" != 0 ]; then
  mkdir "$work/locked"
  echo "what was there" >"$work/locked.txt"
  chmod a-w "$work/locked" "$work/locked.txt"
  refused "screen file in a folder not to be written" "$app" "cannot write the screen to $work/locked/s.txt: Permission denied" ./taston --screen "$work/locked/s.txt"
  refused "screen file on a file not to be written" "$app" "cannot write the screen to $work/locked.txt: Permission denied" ./taston --screen "$work/locked.txt"
  [ "$(cat "$work/locked.txt")" = "what was there" ] || { echo "FAIL the file not to be written changed" >&2; failures=$((failures + 1)); }
  chmod u+w "$work/locked"
else
  echo "skip screen files without write permission: root may write them"
fi

# The files the program reads its keys from and tells its failures to are kept as well: the keys
# file byte for byte, standard error (appended to) holding the refusal alone after what it held.
printf ' 1\033' >"$app/keys"
cp "$app/keys" "$work/keys.orig"
for output in "-o keys" "--screen ./keys"; do
  status=0
  (cd "$app" && timeout 20 ./taston --device none $output <keys >/dev/null 2>"$work/err") || status=$?
  if [ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] &&
    grep -q 'it is the file standard input reads from' "$work/err" &&
    cmp -s "$app/keys" "$work/keys.orig"; then
    echo "ok   $output on standard input's file: $(cat "$work/err")"
  else
    echo "FAIL $output on standard input's file: status $status, $(cat "$work/err"), keys $(od -c "$app/keys" | head -2)" >&2
    failures=$((failures + 1))
    cp "$work/keys.orig" "$app/keys"
  fi
done
echo "what was there" >"$app/errors.log"
status=0
(cd "$app" && printf ' 1\033' | timeout 20 ./taston --device none -o errors.log >/dev/null 2>>errors.log) ||
  status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$app/errors.log")" = 2 ] && [ "$(head -1 "$app/errors.log")" = "what was there" ] &&
  grep -q 'it is the file standard error writes to' "$app/errors.log"; then
  echo "ok   recording on standard error's file: $(tail -1 "$app/errors.log")"
else
  echo "FAIL recording on standard error's file: status $status, $(head -c 300 "$app/errors.log" | cat -v)" >&2
  failures=$((failures + 1))
fi
rm -f "$app/keys" "$app/errors.log"

# A recording on a named pipe is refused at once, read or not (it must be seekable); a screen file
# on a pipe nobody reads does not hold the end in open() but fails like any unwritable one. The
# timeout only catches a program that waits for ever.
mkfifo "$work/pipe"
status=0
printf ' 1\033' | timeout 20 "$app/taston" --device none -o "$work/pipe" >/dev/null 2>"$work/err" || status=$?
if [ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q 'named pipe.*seekable' "$work/err"; then
  echo "ok   recording on a named pipe: $(cat "$work/err")"
else
  echo "FAIL recording on a named pipe: status $status, $(cat "$work/err")" >&2
  failures=$((failures + 1))
fi
status=0
printf ' 1\033' | timeout 20 "$app/taston" --device none --screen "$work/pipe" >/dev/null 2>"$work/err" || status=$?
if [ "$status" = 2 ] && grep -q "cannot write the screen to $work/pipe" "$work/err"; then
  echo "ok   screen file on a pipe nobody reads: $(cat "$work/err")"
else
  echo "FAIL screen file on a pipe nobody reads: status $status, $(cat "$work/err")" >&2
  failures=$((failures + 1))
fi

# A recording on a full device is told in the program's words, none of the sound library's own.
if [ -w /dev/full ]; then
  refused "recording on a full device" "$app" '^taston: cannot write /dev/full: No space left on device$' ./taston --device none -o /dev/full
fi

# Two runs on one output: the second is refused before it writes anything (its screen file would
# be written at its end, its recording at once), and the first's files hold its session alone.
held="$work/held"
mkdir "$held"
{ printf ' 1'; sleep 1; printf '2\033'; } |
  "$app/taston" --device none -o "$held/run.wav" --screen "$held/screen.txt" >/dev/null 2>"$work/first.err" &
first=$!
e2e_until 10 test -s "$held/run.wav" || echo "FAIL the first run made no recording" >&2
refused "a second run on a held recording" "$app" 'will not write the recording to .*run.wav: another run is writing it' ./taston --device none -o "$held/run.wav"
refused "a second run on a held screen file" "$app" 'will not write the screen file to .*screen.txt: another run is writing it' ./taston --device none --screen "$held/screen.txt"
[ -s "$held/screen.txt" ] && { echo "FAIL the second run wrote the first's screen file" >&2; failures=$((failures + 1)); }
status=0
wait "$first" || status=$?
heard=$(dtmf_heard "$held/run.wav")
slots=$(grep -aoE '^0[12]=[^[:space:]]*' "$app/TASTON.cfg" | cut -d= -f2 | tr -d 'P\n')
if [ "$status" = 0 ] && [ "$heard" = "$slots" ] && [ -s "$held/screen.txt" ]; then
  echo "ok   the first run's files hold its session alone: heard $heard"
else
  echo "FAIL the first run: status $status, heard '$heard' (expected '$slots'), $(cat "$work/first.err")" >&2
  failures=$((failures + 1))
fi

# A screen file that opens but does not take the screen is told at the end, after the session.
if [ -w /dev/full ]; then
  status=0
  printf ' 1\033' | timeout 20 "$app/taston" --device none --screen /dev/full >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" = 2 ] && [ -s "$work/out" ] &&
    grep -q "cannot write the screen to /dev/full: No space left on device" "$work/err"; then
    echo "ok   screen file on a full device, after the session: $(cat "$work/err")"
  else
    echo "FAIL screen file on a full device: status $status, stdout $(wc -c <"$work/out") bytes, $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
fi

# Outputs that are files of their own are written as usual.
(cd "$app" && printf ' 1\033' | TASTON_WAV=run.wav TASTON_SCREEN=screen.txt ./taston >/dev/null 2>"$work/err")
status=$?
if [ "$status" != 0 ] || [ ! -s "$app/run.wav" ] || [ ! -s "$app/screen.txt" ]; then
  echo "FAIL separate outputs: status $status, $(cat "$work/err")" >&2
  failures=$((failures + 1))
else
  echo "ok   separate outputs written"
fi
((failures == 0))
