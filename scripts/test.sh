#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: as built for use;
# the Debian packages as scripts/package.sh builds them in a clean chroot, judged by lintian,
# built again to the same bytes and installed in a fresh chroot of the release; the arm64 and
# armhf builds' tests under qemu-user and their packages; the fuzzers for a bounded time; then
# everything again under AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --cross --package

run_preset() {
  echo "== $1 build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  echo "== $1 tests"
  ctest --preset "$1"
}

run_preset default
echo "== package: the source and binary packages built in a clean chroot, with their tests"
bash scripts/package.sh
bash tests/e2e/package_test.sh build-package
echo "== package: the same commit built again elsewhere, later: the same bytes"
bash tests/e2e/package_reproducible_test.sh build-package
echo "== package: installed in a fresh chroot, its service's user and units, its autopkgtest"
bash tests/e2e/package_chroot_test.sh build-package
lint() { lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$@"; }
for arch in arm64 armhf; do
  echo "== $arch: cross-built, the tests under qemu-user, the recording against this machine's"
  bash scripts/cross_test.sh "$arch"
  echo "== $arch package"
  bash scripts/package.sh --arch "$arch"
  lint "build-package-$arch"/taston_*_"$arch".changes
done
echo "== fuzzing"
bash scripts/fuzz.sh
run_preset sanitize
bash scripts/tsan.sh
