#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the program alone (Release, no
# tests) in build-package and makes build-package/taston_VERSION_ARCH.deb with CPack. Install it
# with: sudo apt install ./build-package/taston_*.deb
#
# With --arch arm64 or --arch armhf, the package for that architecture instead: cross-built with
# Debian's cross compilers against a sysroot of its libraries (scripts/cross_sysroot.sh), in
# build-package-ARCH, its Depends from that architecture's libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(dpkg --print-architecture)
arch=$native
while (($#)); do
  case $1 in
    --arch) arch=${2:?--arch needs an architecture}; shift 2 ;;
    *) echo "usage: package.sh [--arch arm64|armhf]" >&2; exit 2 ;;
  esac
done

if [[ $arch == "$native" ]]; then
  bash scripts/install-deps.sh
  build=build-package
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTASTON_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)"
  rm -f "$build"/taston_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
else
  bash scripts/install-deps.sh --cross
  sysroot=$(bash scripts/cross_sysroot.sh "$arch")
  build=build-package-$arch
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/debian_cross.cmake -DTASTON_ARCH="$arch" \
    -DTASTON_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DTASTON_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)"
  rm -f "$build"/taston_*.deb
  (cd "$build" && DPKG_ADMINDIR=$sysroot/var/lib/dpkg DEB_HOST_ARCH=$arch cpack -G DEB >/dev/null)
fi
deb=$(ls "$build"/taston_*.deb)
echo "package: $deb"
