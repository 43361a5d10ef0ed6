#!/usr/bin/env bash
# The package installed for real (dpkg -i) as a user would: taston on PATH, its manual page,
# /etc/taston/TASTON.cfg a conffile that taston started from any folder runs on, and everything
# gone again after the purge, which runs on every path out of this script.
# Usage: package_install_test.sh DEB   (as root)
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/dtmf_lib.sh"
source "$here/system_lock.sh"
e2e_work
[ "$(id -u)" = 0 ] || fail "installing a package needs root"
system_lock exclusive
if dpkg-query -W -f='${Status}' taston 2>/dev/null | grep -q 'ok installed'; then
  fail "taston is installed on this machine already; this test installs and purges its own (apt purge taston first)"
fi

# dpkg waits for no lock of its own: retry while apt or another dpkg holds it.
dpkg_retrying() {
  local i
  for i in $(seq 120); do
    if dpkg "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$work/dpkg.log" || { cat "$work/dpkg.log" >&2; return 1; }
    sleep 5
  done
  cat "$work/dpkg.log" >&2
  return 1
}
purge() { dpkg_retrying --purge taston || true; }
e2e_at_exit purge
trap 'exit 130' INT
trap 'exit 143' TERM

dpkg_retrying -i "$deb" || fail "dpkg -i"
[ "$(command -v taston)" = /usr/bin/taston ] || fail "taston not on PATH: $(command -v taston)"
[ "$(man -w taston)" = /usr/share/man/man1/taston.1.gz ] || fail "man -w taston: $(man -w taston)"
dpkg-query -W -f='${Conffiles}\n' taston | grep -q '^ /etc/taston/TASTON.cfg [0-9a-f]\{32\}$' ||
  fail "conffile: $(dpkg-query -W -f='${Conffiles}' taston)"
echo "ok   installed: /usr/bin/taston, its manual page, the conffile /etc/taston/TASTON.cfg"

# bash-completion finds the completion by the command's name, as an interactive shell does.
bash "$here/completion_test.sh" installed /usr/bin/taston >/dev/null || fail "bash completion"
echo "ok   bash-completion loads taston's completion"

# rigctl's options on the installed program: a parameter the rig lacks is named.
status=0
printf ' \033' | taston -m 1 -P RIG -C no_such_parm=1 -d none >/dev/null 2>"$work/err" || status=$?
[ "$status" = 2 ] && grep -q 'no parameter "no_such_parm"' "$work/err" ||
  fail "-C no_such_parm: status $status, $(cat "$work/err")"
echo "ok   $(cat "$work/err")"

# From any folder, with nothing in the user's folder: the system's configuration.
mkdir -p "$work/elsewhere" "$work/home"
printf ' 1\033' >"$work/keys"
(cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$work/home" taston --device none \
  -o "$work/etc.wav" --screen "$work/screen.txt" <"$work/keys" >/dev/null 2>"$work/err") ||
  fail "run on /etc/taston/TASTON.cfg: status $?, $(cat "$work/err")"
[ "$(dtmf_heard "$work/etc.wav")" = 0301234567 ] || fail "slot 1: $(dtmf_heard "$work/etc.wav")"
grep -q 'Auf Wiedersehen' "$work/screen.txt" || fail "no exit screen"
echo "ok   taston from another folder runs on /etc/taston/TASTON.cfg"

purge
! dpkg-query -W -f='${Status}' taston 2>/dev/null | grep -q 'installed' || fail "still installed"
[ ! -e /usr/bin/taston ] && [ ! -e /etc/taston ] && [ ! -e /usr/share/doc/taston ] ||
  fail "files left after the purge"
echo "ok   purged: nothing left"
