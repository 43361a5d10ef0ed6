# One lock for the tests that must see the system's own folders (/etc/taston) as they are, against
# anything that would install into them (the suite itself installs the package only inside a
# chroot); held across worktrees.
# Source it, then: system_lock shared|exclusive (held until the script ends).
system_lock() {
  local mode=-s
  [ "$1" = exclusive ] && mode=-x
  exec {system_lock_fd}>>/tmp/taston-tests-system.lock
  flock "$mode" -w 900 "$system_lock_fd" || { echo "FAIL: system lock not had in 900 s" >&2; exit 1; }
}
