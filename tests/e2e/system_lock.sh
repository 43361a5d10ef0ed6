# One lock for the tests that install into the system's own folders (the package in
# /etc/taston) and those that must see them as they are without it; held across worktrees.
# Source it, then: system_lock shared|exclusive (held until the script ends).
system_lock() {
  local mode=-s
  [ "$1" = exclusive ] && mode=-x
  exec {system_lock_fd}>>/tmp/taston-tests-system.lock
  flock "$mode" -w 900 "$system_lock_fd" || { echo "FAIL: system lock not had in 900 s" >&2; exit 1; }
}
