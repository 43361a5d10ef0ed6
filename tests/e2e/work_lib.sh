# A scratch directory for an end-to-end script and what to undo when it ends. Source it, then:
#   e2e_work          makes $work; when the script ends (or is interrupted), the tmux server
#                     (tmux_lib.sh) stops, then the steps given to e2e_at_exit run, newest first,
#                     and $work goes
#   e2e_at_exit CMD   adds a step (a command line, run with eval; its failure is ignored)
#   fail MESSAGE      ends the script with a failure (tmux_lib.sh's shows the screen too)

# Sourced once, however many helpers bring it along.
[ -z "${e2e_work_lib_sourced:-}" ] || return 0
e2e_work_lib_sourced=1
e2e_exit_steps=()

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

e2e_at_exit() { e2e_exit_steps=("$*" "${e2e_exit_steps[@]}"); }

e2e_finish() {
  local step
  if declare -F e2e_cleanup >/dev/null; then e2e_cleanup; fi
  for step in "${e2e_exit_steps[@]}"; do eval "$step" || true; done
  rm -rf "$work"
}

e2e_work() {
  work=$(mktemp -d)
  trap e2e_finish EXIT
  trap 'exit 1' INT TERM HUP
}
