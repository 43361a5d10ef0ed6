# Decodes recordings the way a DTMF receiver on the line would. Source it (it brings
# work_lib.sh's scratch directory along).

source "$(dirname "${BASH_SOURCE[0]}")/work_lib.sh"

# dtmf_heard [SOX_INPUT_OPTIONS...] FILE: prints the symbols multimon-ng hears in FILE, in order
# (a WAV as it is; a raw file with its format given as sox options before it).
dtmf_heard() {
  local raw
  raw=$(mktemp)
  if ! sox "$@" -t raw -r 22050 -e signed -b 16 -c 1 "$raw"; then
    rm -f "$raw"
    return 1
  fi
  multimon-ng -q -t raw -a DTMF "$raw" 2>/dev/null | sed -n 's/^DTMF: //p' | tr -d '\n'
  rm -f "$raw"
}

# The keys that select slots 1-24, in slot order, after the card screen's key and before ESC: as
# they come from a pipe that sends every slot once.
all_slots_keys=' 1234567890#+ABCDEFGHIJKL\033'

# sample_sequences CFG: the sequences of slots 01-24 in CFG, in slot order, the pauses left out:
# what a receiver hears when every slot is sent once.
sample_sequences() { grep -aoE '^[0-9]{2}=[^[:space:]]*' "$1" | sort | cut -d= -f2 | tr -d 'P\n'; }

# expect_heard WHAT EXPECTED HEARD: ends the script with a failure unless HEARD is EXPECTED.
expect_heard() {
  [ "$3" = "$2" ] && return 0
  echo "FAIL: $1 '$3'" >&2
  echo "      expected '$2'" >&2
  exit 1
}
