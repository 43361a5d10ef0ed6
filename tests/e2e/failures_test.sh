#!/usr/bin/env bash
# Every failure of a run told on standard error once the terminal is restored: a recording cut
# short by a full file system (status 2, what was written a valid WAV), a configuration found
# nowhere (the places searched), a fault inside the file with keys from a pipe, and a sound
# device that did not open (where a card was looked for).
# Usage: failures_test.sh DIR   (DIR holds the built taston and TASTON.cfg)
set -euo pipefail
dir=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
# No package test may put a /etc/taston/TASTON.cfg in place meanwhile.
source "$(dirname "$0")/system_lock.sh"
system_lock shared
e2e_work
failures=0
check() {
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; else
    echo "FAIL $name: status $status; stderr: $(cat "$work/err")" >&2
    failures=$((failures + 1))
  fi
}
printf ' 1234\033' >"$work/keys"

# A 64 KiB file system in a mount namespace of its own, gone with it on every path; the recording
# is copied out before it goes.
mkdir "$work/full"
# As root a mount namespace of its own; else one in a user namespace, where we are root.
namespace=(unshare --mount)
"${namespace[@]}" true 2>/dev/null || namespace=(unshare --user --map-root-user --mount)
status=0
"${namespace[@]}" sh -c '
  mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
  "$2" -c "$3" --device none -o "$1/keys.wav" <"$4"
  status=$?
  cp "$1/keys.wav" "$5"
  exit $status' sh "$work/full" "$dir/taston" "$dir/TASTON.cfg" "$work/keys" "$work/kept.wav" \
  >/dev/null 2>"$work/err" || status=$?
check "full file system: status 2" [ "$status" = 2 ]
check "full file system: told" grep -q "^taston: the recording $work/full/keys.wav could not be written completely (No space left on device)" "$work/err"
check "full file system: one line" [ "$(wc -l <"$work/err")" = 1 ]
frames=$(soxi -s "$work/kept.wav" 2>/dev/null || echo 0)
check "full file system: a valid WAV of what fitted ($frames samples)" \
  [ "$frames" -gt 20000 ] && [ "$frames" -lt 33000 ]
# What fitted is the start of the sequence: slot 1 begins 030.
heard=$(dtmf_heard "$work/kept.wav")
check "full file system: the WAV plays the start ($heard)" [ "${heard:0:2}" = "03" ]

# The program file alone in a folder, nothing in the user's folder: found nowhere.
mkdir -p "$work/alone" "$work/home"
cp "$dir/taston" "$work/alone/"
status=0
(cd "$work/home" && env -i PATH=/usr/bin:/bin HOME="$work/home" "$work/alone/taston" \
  --device none -o "$work/x.wav" <"$work/keys" >/dev/null 2>"$work/err") || status=$?
check "found nowhere: status 1" [ "$status" = 1 ]
# The system's folders: /etc/xdg's, the installation's (unless it is /etc/taston), /etc/taston.
expected="taston: no TASTON\\.cfg \\(in any letter case\\) found; searched: no \"taston\" in the current folder or on PATH, $work/alone, $work/home/\\.config/taston, /etc/xdg/taston, (/[^,]*/taston, )?/etc/taston"
check "found nowhere: the places searched" grep -Eqx "$expected" "$work/err"

# A fault inside the file, keys from a pipe: the fault in English as well.
sed 's/^TL:[0-9]/TL:x/' "$dir/TASTON.cfg" >"$work/bad.cfg"
status=0
"$dir/taston" -c "$work/bad.cfg" --device none -o "$work/x.wav" <"$work/keys" >"$work/out" \
  2>"$work/err" || status=$?
check "fault inside the file: status 1" [ "$status" = 1 ]
check "fault inside the file: told in English" [ "$(cat "$work/err")" = \
  "taston: fault in the configuration file $work/bad.cfg: no digit after TL: (the tone length)" ]

# No sound device and no recording: no card, and why; not when no card was asked for.
status=0
(cd "$dir" && SDL_AUDIODRIVER=dummy_but_absent ./taston <"$work/keys" >"$work/out" \
  2>"$work/err") || status=$?
check "no device: no card screen" grep -q "Keine funktionsfähige Soundkarte" "$work/out"
check "no device: the library's reason" grep -q \
  '^taston: no sound card, since the sound device did not open: .*dummy_but_absent' "$work/err"
(cd "$dir" && SDL_AUDIODRIVER=dummy_but_absent ./taston --opl none <"$work/keys" >/dev/null \
  2>"$work/err") || status=$?
check "--opl none: nothing to tell" [ ! -s "$work/err" ]
# After a configuration fault no card was looked for: the fault alone is told.
status=0
SDL_AUDIODRIVER=dummy_but_absent "$dir/taston" -c "$work/bad.cfg" <"$work/keys" >/dev/null \
  2>"$work/err" || status=$?
check "no device after a configuration fault: status 1, the fault alone" [ "$status: $(cat "$work/err")" = \
  "1: taston: fault in the configuration file $work/bad.cfg: no digit after TL: (the tone length)" ]
((failures == 0))
