#!/usr/bin/env bash
# The sound path under stalls, on the built program and real sound servers (stall_matrix.py
# runs the cases on each): a private PulseAudio; a private PipeWire with WirePlumber and
# pipewire-pulse (the program on PulseAudio's protocol); the same PipeWire without
# pipewire-pulse; ALSA itself (alsa): the program finds no server and plays on ALSA's default
# PCM, which the private HOME's .asoundrc points at a private PulseAudio through ALSA's pulse PCM
# (libasound2-plugins), a device with a real clock on a machine without a card; the same to a
# private PipeWire's pipewire-pulse (alsa-pipewire). Each server is started for its cases and
# stopped after them, with no sound driver named (the program finds the server itself, or none).
# Usage: stall_matrix.sh DIR [--table] CASE...   (DIR holds the built taston, TASTON.cfg and
# tools/dtmf_heard)
#   CASE is SERVER:TARGET:MS:POSITION (e.g. pulse:server:500:middle), SERVER:CHECK (e.g.
#   pulse:frozen-reopen, alsa:held-resume), or all: every server, target (server, program),
#   length (50 150 250 500 1000 3000 ms) and position (before early window middle late gap;
#   stall_matrix.py), and the checks; on alsa and alsa-pipewire only the program is stopped (their
#   server stands for a card's clock). Each server's cases begin with a run that times the stops
#   (SERVER:timing; its sound is not judged) and one without a stop (SERVER:no-stall), judged as
#   the others. --table prints the results as a table at the end, with the wall time. Fails when
#   a case fails.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
table=
if [ "${1:-}" = --table ]; then
  table=1
  shift
fi
source "$here/pulse_lib.sh"
source "$here/pipewire_lib.sh"

servers=(pulse pipewire-pulse pipewire alsa alsa-pipewire)
cases=()
for c in "$@"; do
  if [ "$c" = all ]; then
    for s in "${servers[@]}"; do
      targets=(server program)
      if [[ $s == alsa* ]]; then targets=(program); fi
      for target in "${targets[@]}"; do
        for ms in 50 150 250 500 1000 3000; do
          for position in before early window middle late gap; do
            cases+=("$s:$target:$ms:$position")
          done
        done
      done
      cases+=("$s:frozen-reopen" "$s:rig-debug")
      if [[ $s == alsa* ]]; then cases+=("$s:held-resume"); fi
    done
    cases+=(pulse:high-latency)
  else
    cases+=("$c")
  fi
done
((${#cases[@]})) || { echo "usage: stall_matrix.sh DIR [--table] CASE..." >&2; exit 2; }

e2e_work
e2e_at_exit pulse_stop
e2e_at_exit pipewire_stop
# A stopped server takes no SIGTERM: continued before it is stopped, and by a watcher should the
# script be killed outright (the servers' own watchers stop them).
e2e_at_exit '[ -z "${STALL_SERVER_PIDS:-}" ] || kill -CONT $STALL_SERVER_PIDS 2>/dev/null'
: >"$work/server.pids"
e2e_guard "xargs -r kill -CONT <'$work/server.pids'"
unset SDL_AUDIODRIVER TASTON_WAV
# ALSA's default PCM made the pulse PCM to the server just started, whose socket the monitor's
# recorder is told; the program looks in a runtime directory of its own, where none listens.
alsa_through_pulse() {
  export STALL_PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  export XDG_RUNTIME_DIR="$1/bare"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf 'pcm.!default { type pulse server "%s" }\nctl.!default { type pulse server "%s" }\n' \
    "$STALL_PULSE_SERVER" "$STALL_PULSE_SERVER" >"$HOME/.asoundrc"
}

started=$(date +%s.%N)
: >"$work/results"

for server in "${servers[@]}"; do
  mine=()
  for c in "${cases[@]}"; do [[ $c == "$server":* ]] && mine+=("${c#"$server":}"); done
  ((${#mine[@]})) || continue
  dir="$work/$server"
  mkdir -p "$dir"
  case $server in
    pulse)
      pulse_start "$dir"
      export STALL_SERVER_PIDS=$pulse_pid STALL_MONITOR=parec ;;
    pipewire-pulse)
      pipewire_start "$dir"
      pipewire_pulse_start "$dir"
      # The whole server stops: the graph and the protocol's process.
      export STALL_SERVER_PIDS="${pipewire_pids[1]} $pipewire_pulse_pid" STALL_MONITOR=pw-record ;;
    pipewire)
      pipewire_start "$dir"
      export STALL_SERVER_PIDS=${pipewire_pids[1]} STALL_MONITOR=pw-record ;;
    alsa)
      pulse_start "$dir"
      alsa_through_pulse "$dir"
      export STALL_SERVER_PIDS=$pulse_pid STALL_MONITOR=parec ;;
    alsa-pipewire)
      pipewire_start "$dir"
      pipewire_pulse_start "$dir"
      alsa_through_pulse "$dir"
      export STALL_SERVER_PIDS="${pipewire_pids[1]} $pipewire_pulse_pid" STALL_MONITOR=parec ;;
  esac
  echo "$STALL_SERVER_PIDS" >>"$work/server.pids"
  python3 "$here/stall_matrix.py" "$build" "$dir" "$server" "${mine[@]}" | tee -a "$work/results"
  pulse_stop
  pipewire_stop
  STALL_SERVER_PIDS=
  unset STALL_PULSE_SERVER
done

wall=$(echo "$(date +%s.%N) - $started" | bc)
if [ -n "$table" ]; then
  python3 "$here/stall_matrix.py" --table "$work/results" "$wall"
fi
if grep -q '^[^ ]* FAIL' "$work/results"; then
  echo "FAIL: $(grep -c '^[^ ]* FAIL' "$work/results") case(s) failed" >&2
  exit 1
fi
echo "stall matrix passed ($(wc -l <"$work/results") cases, ${wall%.*} s)"
