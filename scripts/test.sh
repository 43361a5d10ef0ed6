#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: as built for use,
# the package as scripts/package.sh builds it, the arm64 and armhf builds' tests under qemu-user
# and their packages, the fuzzers for a bounded time, then everything again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --cross

run_preset() {
  echo "== $1 build"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  echo "== $1 tests"
  ctest --preset "$1"
}

run_preset default
echo "== package (the program alone, as scripts/package.sh builds it)"
bash scripts/package.sh
lint() { lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$@"; }
lint build-package/taston_*.deb
for arch in arm64 armhf; do
  echo "== $arch: cross-built, the tests under qemu-user, the recording against this machine's"
  bash scripts/cross_test.sh "$arch"
  echo "== $arch package"
  bash scripts/package.sh --arch "$arch"
  # Its strings are the amd64 package's, whose spelling is checked above; its machine code can
  # spell a misspelling lintian knows (armhf's Thumb code held "wh[E", read as "whE").
  lint --suppress-tags spelling-error-in-binary "build-package-$arch"/taston_*.deb
done
echo "== fuzzing"
bash scripts/fuzz.sh
run_preset sanitize
bash scripts/tsan.sh
