#!/usr/bin/env bash
# Cross-builds the program and its tests for ARCH (arm64 or armhf) in build-cross-ARCH and runs
# them through qemu-user: the in-process suites, and all 24 slots recorded byte for byte as this
# machine's own program (build/taston, of the default preset, brought up to date here) records them.
# Usage: cross_test.sh ARCH
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: cross_test.sh arm64|armhf}
bash scripts/install-deps.sh --cross
sysroot=$(bash scripts/cross_sysroot.sh "$arch")

cmake --preset default >/dev/null
cmake --build --preset default --target taston
build=build-cross-$arch
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/debian_cross.cmake -DTASTON_ARCH="$arch" \
  -DTASTON_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTON_TESTS=ON \
  -DTASTON_WERROR=ON -DTASTON_REFERENCE_PROGRAM="$PWD/build/taston" >/dev/null
cmake --build "$build" -j8
# Left out: the tests that play through SDL's dummy device in real time. Under the emulator that
# device falls behind the real clock in some runs (on a busy machine more often), and the pacer
# drops what fell behind, so the recording misses a tone. The chip is not the cause (a block costs
# under 1 % of its time emulated); natively they pass.
ctest --test-dir "$build" -j8 --output-on-failure --timeout 600 \
  -E '^SoundOutputOnADevice\.'
