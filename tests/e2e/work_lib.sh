# A scratch directory for an end-to-end script and what to undo when it ends. Source it, then:
#   e2e_work          makes $work; when the script ends (or is interrupted), the tmux server
#                     (tmux_lib.sh) stops, then the steps given to e2e_at_exit run, newest first,
#                     and $work goes (kept, and named, with KEEP_WORK set)
#   e2e_at_exit CMD   adds a step (a command line, run with eval; its failure is ignored)
#   fail MESSAGE      ends the script with a failure (tmux_lib.sh's shows the screen too)
#   e2e_until SECONDS COMMAND...   polls until the command succeeds; false if it never does
#   e2e_guard CMD     starts a watcher (its pid in $!) that, should the script be killed outright
#                     (so that no trap runs), runs CMD with eval and stops the tmux server

# Sourced once, however many helpers bring it along.
[ -z "${e2e_work_lib_sourced:-}" ] || return 0
e2e_work_lib_sourced=1
e2e_exit_steps=()
# The program writes in the locale's character set and the scripts' texts are UTF-8: every script
# runs in the UTF-8 locale, whatever the machine's, unless it names another for a run.
export LC_ALL=C.UTF-8

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_at_exit() { e2e_exit_steps=("$*" "${e2e_exit_steps[@]}"); }

e2e_finish() {
  local step
  if declare -F e2e_cleanup >/dev/null; then e2e_cleanup; fi
  for step in "${e2e_exit_steps[@]}"; do eval "$step" || true; done
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

e2e_work() {
  work=$(mktemp -d)
  trap e2e_finish EXIT
  trap 'exit 1' INT TERM HUP
}

e2e_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

e2e_guard() {
  local script_pid=$$ step=$1
  (
    trap '' HUP
    while kill -0 "$script_pid" 2>/dev/null; do sleep 1; done
    eval "$step" || true
    if declare -f tmux_cmd >/dev/null; then tmux_cmd kill-server; fi
  ) >/dev/null 2>&1 &
}
