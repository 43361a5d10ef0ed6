#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: as built for use,
# the package as scripts/package.sh builds it, the fuzzers for a bounded time, then everything
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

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
lintian --pedantic --display-info --fail-on error,warning,info,pedantic build-package/taston_*.deb
echo "== fuzzing"
bash scripts/fuzz.sh
run_preset sanitize
