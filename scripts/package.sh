#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the program alone (Release, no
# tests) in build-package and makes build-package/taston_VERSION_ARCH.deb with CPack. Install it
# with: sudo apt install ./build-package/taston_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTASTON_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/taston_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/taston_*.deb)
echo "package: $deb"
