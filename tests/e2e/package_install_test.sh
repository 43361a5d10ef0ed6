#!/usr/bin/env bash
# The package installed for real as a user would, inside a fresh chroot of the release
# (package_chroot_test.sh makes it; the script refuses to run outside one, so that no installed
# configuration changes what the other tests see): taston on PATH, its manual pages,
# /etc/taston/TASTON.cfg and /etc/default/taston conffiles that taston started from any folder
# runs on; the service's user and groups, its units verified by systemd-analyze and neither
# enabled nor started, the unit's own command ended by SIGTERM as systemctl stop ends it; the
# package's autopkgtest; and everything but the user gone again after the purge.
# Usage: package_install_test.sh PACKAGE_DIR   (as root, in a chroot, with autopkgtest, systemd,
# bash-completion, tmux, sox and multimon-ng installed)
set -euo pipefail
packages=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/dtmf_lib.sh"
e2e_work
[ "$(id -u)" = 0 ] || fail "installing a package needs root"
ischroot || fail "not in a chroot: this test installs the package only inside one"
if dpkg-query -W -f='${Status}' taston 2>/dev/null | grep -q 'ok installed'; then
  fail "taston is installed already"
fi
arch=$(dpkg --print-architecture)
deb=$(ls "$packages"/taston_*_"$arch".deb)
# Raspberry Pi OS's group of the board's GPIO pins, which Debian lacks: the user joins it too.
getent group gpio >/dev/null || groupadd --system gpio

apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install $deb"; }
[ "$(command -v taston)" = /usr/bin/taston ] || fail "taston not on PATH: $(command -v taston)"
[ "$(man -w taston)" = /usr/share/man/man1/taston.1.gz ] || fail "man -w taston: $(man -w taston)"
[ "$(man -w 5 TASTON.cfg)" = /usr/share/man/man5/TASTON.cfg.5.gz ] ||
  fail "man -w 5 TASTON.cfg: $(man -w 5 TASTON.cfg)"
conffiles=$(dpkg-query -W -f='${Conffiles}\n' taston | awk 'NF { print $1 }' | sort | paste -sd ' ')
[ "$conffiles" = "/etc/default/taston /etc/taston/TASTON.cfg" ] || fail "conffiles: $conffiles"
echo "ok   installed: /usr/bin/taston, taston(1), TASTON.cfg(5), the conffiles $conffiles"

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

# The service's user: a system user of its own group, in the groups of the sound, the serial
# lines, USB devices and GPIO pins.
entry=$(getent passwd taston) || fail "no user taston"
uid=$(cut -d: -f3 <<<"$entry")
((uid < 1000)) || fail "taston is no system user: $entry"
groups=$(id -nG taston)
for group in taston audio dialout plugdev gpio; do
  [[ " $groups " == *" $group "* ]] || fail "taston is not in $group: $groups"
done
echo "ok   the user taston ($uid), in the groups: $groups"

# Shipped, neither enabled nor started; systemd itself finds nothing to say of the units.
for unit in taston.service taston.socket; do
  [ -f "/lib/systemd/system/$unit" ] || fail "no $unit"
  state=$(systemctl is-enabled "$unit" 2>&1 || true)
  [ "$state" = disabled ] || fail "$unit is $state"
done
[ -z "$(find /etc/systemd/system -name 'taston.*')" ] ||
  fail "enabled: $(find /etc/systemd/system -name 'taston.*')"
systemd-analyze verify /lib/systemd/system/taston.socket /lib/systemd/system/taston.service \
  >"$work/verify" 2>&1 || fail "systemd-analyze verify: $(cat "$work/verify")"
[ ! -s "$work/verify" ] || fail "systemd-analyze verify: $(cat "$work/verify")"
grep -qx 'SUBSYSTEM=="hidraw", ATTRS{idVendor}=="0d8c", GROUP="audio", MODE="0660"' \
  /lib/udev/rules.d/60-taston.rules || fail "the CM108 udev rule"
# Every line of /etc/default/taston is a comment or empty: the defaults are the program's own.
! grep -qv '^\(#.*\)\?$' /etc/default/taston || fail "/etc/default/taston sets something"
echo "ok   taston.service and taston.socket disabled, verified; the CM108 rule; /etc/default/taston all comments"

# The unit's own command as systemd runs it: the user taston, its state folder, its environment
# (ALSA, which has no device here, and /etc/default/taston with a recording set), the keys from a named pipe held
# open as the socket unit holds it, the card screen's key written as ExecStartPost writes it;
# then SIGTERM, as systemctl stop sends: the program's own exit path, status 143 (the unit's
# SuccessExitStatus), the recording whole.
exec_start=$(sed -n 's/^ExecStart=//p' /lib/systemd/system/taston.service)
post=$(sed -n "s/^ExecStartPost=\/bin\/sh -c '\(.*\)'$/\1/p" /lib/systemd/system/taston.service)
environment=$(sed -n 's/^Environment=//p' /lib/systemd/system/taston.service)
[ "$exec_start" = '/usr/bin/taston $TASTON_OPTIONS' ] || fail "ExecStart=$exec_start"
cp /etc/default/taston "$work/default"
echo 'TASTON_WAV=/run/taston/service.wav' >>/etc/default/taston
install -d -o taston -g taston /run/taston /var/lib/taston
mkfifo -m 0620 /run/taston/keys
chown taston:taston /run/taston/keys
e2e_at_exit "rm -rf /run/taston"
(
  exec <>/run/taston/keys
  set -a
  export "${environment?}"
  source /etc/default/taston
  exec runuser -u taston -- ${exec_start/\$TASTON_OPTIONS/${TASTON_OPTIONS:-}} >"$work/service.out" 2>&1
) &
service=$!
runuser -u taston -- sh -c "$post" || fail "ExecStartPost"
echo 5 >/run/taston/keys
# Slot 5's sequence recorded (keys from a pipe and no device: at once), then the stop.
slot_5_heard() { [ "$(dtmf_heard /run/taston/service.wav 2>/dev/null)" = 089987654 ]; }
e2e_until 20 slot_5_heard || fail "slot 5 not heard: $(dtmf_heard /run/taston/service.wav)"
kill -TERM "$service"
status=0
wait "$service" || status=$?
cp "$work/default" /etc/default/taston
[ "$status" = 143 ] || fail "SIGTERM: status $status, $(cat "$work/service.out")"
slot_5_heard || fail "the recording after the stop: $(dtmf_heard /run/taston/service.wav)"
echo "ok   the unit's command as user taston: 'echo 5 >/run/taston/keys' sent slot 5; SIGTERM: status 143"

# The package's own tests, on the installed package.
autopkgtest "$deb" "$(ls "$packages"/taston_*.dsc)" -- null >"$work/autopkgtest.log" 2>&1 ||
  { cat "$work/autopkgtest.log" >&2; fail "autopkgtest"; }
summary=$(sed -n '/@@@@ summary$/,$p' "$work/autopkgtest.log" | grep -E '^[a-z-]+ +(PASS|FAIL|SKIP)' | tr -s ' ' | paste -sd ';')
echo "ok   autopkgtest -- null: $summary"

apt-get purge -y -q taston >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "purge"; }
! dpkg-query -W -f='${Status}' taston 2>/dev/null | grep -q 'installed' || fail "still installed"
for path in /usr/bin/taston /etc/taston /etc/default/taston /usr/share/doc/taston \
  /lib/systemd/system/taston.service /lib/udev/rules.d/60-taston.rules /var/lib/taston; do
  [ ! -e "$path" ] || fail "$path left after the purge"
done
echo "ok   purged: nothing left but the user taston (as Debian leaves system users)"
