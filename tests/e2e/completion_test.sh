#!/usr/bin/env bash
# taston's bash completion as bash itself runs it (complete -F, compgen): the options, the fixed
# values of --opl, --chip, -P and --rig-debug in both the "--opt value" and "--opt=value" forms,
# files for file arguments, nothing for free values, and for -d the devices the program lists
# (SDL's dummy driver's one), whose name readline then quotes as the word began, in an interactive
# bash in tmux. "installed" loads it as bash-completion does, by the command's name from
# /usr/share/bash-completion/completions.
# Usage: completion_test.sh BUILD_DIR, or completion_test.sh COMPLETION_FILE|installed PROGRAM
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_work
if [ $# = 1 ]; then
  completion=$1/completion/taston
  program=$(realpath "$1/taston")
else
  completion=$1
  program=$(realpath "$2")
fi
mkdir -p "$work/files/sub"
touch "$work/files/keys.wav"

if [ "$completion" = installed ]; then
  load='source /usr/share/bash-completion/bash_completion; _completion_loader taston'
else
  load="source '$completion'"
fi
# One line a case: the words after "taston" (the last one being completed) separated by '|', a
# tab, then what is offered, in order, separated by ','.
cases="--op	--opl
--opl|	emulated,none,hardware
--opl|=|	emulated,none,hardware
--opl|=|h	hardware
--opl=h	--opl=hardware
--wav=$work/files/k	--wav=$work/files/keys.wav
--chip|f	full
-P|	RIG,DTR,RTS,CM108,GPIO,GPION,PARALLEL
--rig-debug|tr	trace
--log-format|	text,json
-o|$work/files/k	$work/files/keys.wav
--config|=|$work/files/s	$work/files/sub
-m|	
-C|	
--s	--screen,--serial-speed,--set-conf,--send,--slot
-d|	none,System audio output device
-d|Sys	System audio output device
-d|'Sys	System audio output device
-d|\"System a	System audio output device
-d|System\\ audio\\ 	System audio output device
-d|'Sys\\	
-o|x.wav|stray	"
got=$(SDL_AUDIODRIVER=dummy bash --norc --noprofile -c "$load"'
  complete -p taston
  while IFS=$'"'\t'"' read -r words expected; do
    IFS="|" read -r -a parts <<<"$words"
    COMP_WORDS=("$1" "${parts[@]}")
    [[ $words == *"|" ]] && COMP_WORDS+=("")  # read drops an empty last word
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _taston taston "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    offered=$(IFS=,; echo "${COMPREPLY[*]}")
    if [ "$offered" = "$expected" ]; then echo "ok   $words: $offered"; else echo "FAIL $words: $offered, not $expected"; fi
  done
' _ "$program" <<<"$cases")
echo "$got"
[ "$(head -n 1 <<<"$got")" = "complete -F _taston taston" ] || fail "not registered for taston"
! grep -q '^FAIL' <<<"$got" || fail "completions differ"
[ "$(grep -c '^ok' <<<"$got")" = "$(wc -l <<<"$cases")" ] || fail "cases missing"

# Every option of --help is offered after "-".
offered=$(bash --norc --noprofile -c "$load"'
  COMP_WORDS=(taston -); COMP_CWORD=1; _taston; printf "%s\n" "${COMPREPLY[@]}"' | sort)
listed=$("$program" --help | grep -oE -- '^ {2,6}-[^ ]*( --[^ =]*)?' | grep -oE -- '-[-a-zA-Z]+' | sort)
[ "$offered" = "$listed" ] || fail "offered after '-' differs from --help: $(diff <(echo "$listed") <(echo "$offered"))"
echo "ok   -: all $(wc -l <<<"$offered") options of --help"

# Readline itself, as a person presses Tab: the device's name quoted for the word as it began.
start_shell
send "export SDL_AUDIODRIVER=dummy PATH='$(dirname "$program")':\$PATH; $load; clear" Enter
wait_for '^READY\$ ?$' 5
shows_line() { screen_text | grep -qxF -- "READY\$ taston -d $line"; }
while IFS=$'\t' read -r typed line; do
  send -l "taston -d $typed"
  send Tab
  if ! e2e_until 5 shows_line; then
    fail "-d $typed: $(screen_text | grep -F 'READY$' | tail -n 1), not $line"
  fi
  send C-u
  echo "ok   Tab after -d $typed: $line"
done <<'LINES'
Sys	System\ audio\ output\ device
'Sys	'System audio output device'
"System a	"System audio output device"
System\ au	System\ audio\ output\ device
LINES
