# Decodes recordings the way a DTMF receiver on the line would. Source it.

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
