#!/usr/bin/env bash
# The package installed in a fresh chroot of this machine's release, made by mmdebstrap (the apt
# variant: nothing but the essential packages, apt, and what the test itself needs), never on
# the machine itself: package_install_test.sh runs inside it (the installation, the service's
# user and units, the autopkgtest, the purge), and the chroot is thrown away after.
# apt's downloads are kept between runs in TASTON_CACHE/apt-archives (scripts/chroot_lib.sh).
# Usage: package_chroot_test.sh PACKAGE_DIR   (as root; scripts/package.sh's output folder)
set -euo pipefail
packages=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/chroot_lib.sh"
[ "$(id -u)" = 0 ] || { echo "FAIL: mmdebstrap's chroot needs root" >&2; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s $f ]] && sources+=("$f")
done
cache=$chroot_cache/apt-archives
mkdir -p "$cache/partial"

# The test's own tools; autopkgtest installs the tests' dependencies itself.
tools=autopkgtest,dpkg-dev,systemd,bash-completion,tmux,sox,multimon-ng,man-db,procps,debianutils
exec 9>"$chroot_cache/apt-archives.lock"
flock 9
mmdebstrap --quiet --variant=apt --include="$tools" \
  --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && cp -a '$cache/.' \"\$1/var/cache/apt/archives/\"" \
  --customize-hook="mkdir -p \"\$1/test/e2e\" \"\$1/test/packages\"" \
  --customize-hook="cp '$here'/*.sh \"\$1/test/e2e/\"" \
  --customize-hook="cp '$packages'/* \"\$1/test/packages/\"" \
  --customize-hook="chroot \"\$1\" bash /test/e2e/package_install_test.sh /test/packages" \
  --customize-hook="cp -a \"\$1/var/cache/apt/archives/.\" '$cache/'" \
  "$suite" /dev/null "${sources[@]}"
