#!/usr/bin/env bash
# Installs what building, running and testing taston needs (Debian, as root). With --cross, also
# what the arm64 and armhf builds need: Debian's cross compilers, qemu-user to run their programs
# and tests, and mmdebstrap to unpack the target's libraries into a sysroot
# (scripts/cross_sysroot.sh). With --package, what building the Debian package in a chroot and
# judging it needs (scripts/package.sh); --package-only installs just that: the package's own
# build dependencies come into the chroot, never onto this system.
# The target's own -dev packages never come onto this system: libadplug-dev is not
# co-installable across architectures, and apt would remove the amd64 one to make room.
set -euo pipefail

packages=(
  cmake g++ clang pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libadplug-dev libsdl2-dev libsndfile1-dev libncurses-dev libspandsp-dev
  libhamlib-dev libhamlib-utils libsoxr-dev libpulse-dev libasound2-dev
  tmux multimon-ng pulseaudio pulseaudio-utils sox
  # The benchmarks' instruction counts (bench/chip_cost.sh).
  valgrind
  # The PipeWire tests' server, session manager and private bus; SDL loads libpipewire itself
  # (dlopen), so nothing else pulls it in.
  pipewire pipewire-bin wireplumber dbus dbus-x11 libpipewire-0.3-0
  # PipeWire's PulseAudio server, for the stall tests on PipeWire behind the PulseAudio protocol.
  pipewire-pulse
  # ALSA's pulse PCM: the ALSA device's tests play through it to a private PulseAudio.
  libasound2-plugins
  clang-format libclang-rt-14-dev python3
  # dpkg-buildflags (the hardening), readelf and objcopy; the manual pages' checkers.
  dpkg-dev binutils groff mandoc man-db
  # The shell completion's test loads it as bash-completion does.
  bash-completion
  # pgrep (the program in a tmux pane), flock and script.
  procps util-linux
  # localedef's sources: the character set test makes a Latin-1 locale of its own.
  locales
)
# The chroot, the orig tarball, the changelog's reader, Debian's checker, systemd-analyze for
# the units.
package_tools=(mmdebstrap git xz-utils dpkg-dev lintian systemd)
for option in "$@"; do
  case $option in
    --cross) packages+=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user mmdebstrap) ;;
    --package) packages+=("${package_tools[@]}") ;;
    --package-only) packages=("${package_tools[@]}") ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
