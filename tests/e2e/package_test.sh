#!/usr/bin/env bash
# The Debian packages as scripts/package.sh leaves them: the binary package as a user gets it,
# unpacked into a temporary root (dpkg-deb -x): its files and control data, its debug symbols in
# the -dbgsym package, no build path in either; its taston run by full path from another folder
# with a temporary HOME (the user's ~/.config/taston/TASTON.cfg found; -c reading the package's
# etc/taston/TASTON.cfg), --help, --version, --list-devices and a device by its listed name under
# a private PulseAudio server; and lintian on the .changes (the source and binary packages).
# Usage: package_test.sh PACKAGE_DIR
set -euo pipefail
packages=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pulse_lib.sh"
source "$here/dtmf_lib.sh"
e2e_work
e2e_at_exit pulse_stop
arch=$(dpkg --print-architecture)
version=1.0.0-1

made=$(cd "$packages" && ls | sort | paste -sd ' ')
[ "$made" = "taston-dbgsym_${version}_$arch.deb taston_$version.debian.tar.xz taston_$version.dsc taston_${version}_$arch.buildinfo taston_${version}_$arch.changes taston_${version}_$arch.deb taston_${version%-*}.orig.tar.xz" ] ||
  fail "made: $made"
deb=$packages/taston_${version}_$arch.deb
[ "$(dpkg-deb -f "$deb" Package Version Architecture)" = $'Package: taston\nVersion: '"$version"$'\nArchitecture: '"$arch" ] ||
  fail "control: $(dpkg-deb -f "$deb" Package Version Architecture)"
# The run-time libraries, as dpkg-shlibdeps found them.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libsndfile1 libtinfo6 libadplug libhamlib libsoxr0 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | sort | paste -sd ' ')" = "/etc/default/taston /etc/taston/TASTON.cfg" ] ||
  fail "conffiles"

root="$work/root"
dpkg-deb -x "$deb" "$root"
files=$(cd "$root" && find . -type f | sort)
expected="./etc/default/taston
./etc/taston/TASTON.cfg
./lib/systemd/system/taston.service
./lib/systemd/system/taston.socket
./lib/udev/rules.d/60-taston.rules
./usr/bin/taston
./usr/share/bash-completion/completions/taston
./usr/share/doc/taston/README.md.gz
./usr/share/doc/taston/changelog.Debian.gz
./usr/share/doc/taston/copyright
./usr/share/doc/taston/examples/TASTON.cfg
./usr/share/lintian/overrides/taston
./usr/share/man/man1/taston.1.gz
./usr/share/man/man5/TASTON.cfg.5.gz"
[ "$files" = "$expected" ] || fail "files in the package:"$'\n'"$files"
grep -q '^License: GPL-2.0-or-later$' "$root/usr/share/doc/taston/copyright" || fail "copyright"
zcat "$root/usr/share/man/man1/taston.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "manual page"
zcat "$root/usr/share/man/man5/TASTON.cfg.5.gz" | grep -q '^\.SH FAULTS' || fail "TASTON.cfg(5)"
zcat "$root/usr/share/doc/taston/README.md.gz" | grep -q '^# TASTON' || fail "README"
[ "$(dpkg-deb -f "$deb" Section Recommends Suggests)" = $'Section: hamradio\nRecommends: libhamlib-utils\nSuggests: multimon-ng' ] ||
  fail "control: $(dpkg-deb -f "$deb" Section Recommends Suggests)"
echo "ok   the packages made, the binary package's files and control data"

# The debug symbols: the -dbgsym package holds the program's, by its build ID; neither file
# holds the folder it was built in (/build/taston.XXXXXX in the chroot).
build_id=$(readelf -n "$root/usr/bin/taston" | sed -n 's/.*Build ID: //p')
debug="$work/debug"
dpkg-deb -x "$packages/taston-dbgsym_${version}_$arch.deb" "$debug"
debug_file=$debug/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[ -f "$debug_file" ] || fail "no $debug_file in the -dbgsym package: $(cd "$debug" && find . -type f)"
readelf -S "$debug_file" 2>/dev/null | grep -q '\.debug_info' || fail "no .debug_info in $debug_file"
for file in "$root/usr/bin/taston" "$debug_file"; do
  ! grep -qa '/build/taston\.' "$file" || fail "$file holds the build path"
done
echo "ok   the debug symbols in taston-dbgsym by the build ID $build_id; no build path"

# Hardened as Debian builds: PIE, read-only relocations bound at once, the stack protector and
# fortified calls; no .comment section.
program="$root/usr/bin/taston"
readelf -h "$program" | grep -q 'DYN (Position-Independent Executable' || fail "not PIE"
readelf -d "$program" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "no bindnow"
readelf -lW "$program" | grep -q GNU_RELRO || fail "no relro"
symbols=$(readelf -W --dyn-syms "$program")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector"
grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "no fortified calls"
! readelf -SW "$program" | grep -q '\.comment' || fail "a .comment section"
echo "ok   hardened: PIE, relro, bindnow, stack protector, $(grep -cE '__[a-z]+_chk@' <<<"$symbols") fortified calls; no .comment"

taston="$root/usr/bin/taston"
[ "$("$taston" --version | head -n 1)" = "taston 1.0.0" ] || fail "--version: $("$taston" --version 2>&1)"
"$taston" --help | grep -q -- '--config=FILE' || fail "--help"
width=$( ("$taston" --help; "$taston" --version) | wc -L)
((width <= 80)) || fail "--help and --version $width columns wide"

# From another folder, with a HOME of its own: the user's configuration, where slot 1 is 4455.
mkdir -p "$work/elsewhere" "$work/home/.config/taston"
sed 's/^01=[^[:space:]]*/01=4455/' "$root/etc/taston/TASTON.cfg" >"$work/home/.config/taston/TASTON.cfg"
printf ' 1\033' >"$work/keys"
run() { (cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$work/home" "$taston" "$@" <"$work/keys"); }
run --device none -o "$work/user.wav" >/dev/null || fail "user's configuration: status $?"
[ "$(dtmf_heard "$work/user.wav")" = 4455 ] || fail "user's configuration: $(dtmf_heard "$work/user.wav")"
echo "ok   ~/.config/taston/TASTON.cfg found from another folder"
run -c "$root/etc/taston/TASTON.cfg" --device none -o "$work/etc.wav" >/dev/null ||
  fail "-c: status $?"
[ "$(dtmf_heard "$work/etc.wav")" = 0301234567 ] || fail "-c: $(dtmf_heard "$work/etc.wav")"
echo "ok   -c reads the package's etc/taston/TASTON.cfg"

# The devices of the sound server, each name taken by --device.
pulse_start "$work/pulse"
names=$("$taston" --list-devices) || fail "--list-devices: status $?"
[ -n "$names" ] || fail "--list-devices listed nothing"
name=$(head -n 1 <<<"$names")
(cd "$work/elsewhere" && HOME="$work/home" "$taston" -d "$name" -o "$work/device.wav" <"$work/keys" \
  >/dev/null 2>"$work/err") || fail "-d '$name': status $?, $(cat "$work/err")"
[ "$(dtmf_heard "$work/device.wav")" = 4455 ] || fail "-d '$name': recording"
pulse_stop
echo "ok   --list-devices under the sound server: $(paste -sd ';' <<<"$names"); -d takes '$name'"

# Debian's own judgement of the source and binary packages, to its pedantic and informational
# remarks: nothing to tell but what debian/ explains (its lintian-overrides, each with a reason).
changes=$packages/taston_${version}_$arch.changes
lintian --pedantic --display-info "$changes" >"$work/lintian.txt" 2>&1 || fail "lintian: status $?"
remarks=$(grep -v 'root privileges' "$work/lintian.txt" || true)
[ -z "$remarks" ] || fail "lintian --pedantic --display-info:"$'\n'"$remarks"
echo "ok   lintian --pedantic --display-info on $(basename "$changes"): nothing"

# The shell completion as installed, on the package's program.
bash "$here/completion_test.sh" "$root/usr/share/bash-completion/completions/taston" "$taston" >/dev/null ||
  fail "the package's bash completion"
echo "ok   the package's bash completion"
