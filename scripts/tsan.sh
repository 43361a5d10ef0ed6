#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer: the sound output's own (audio_tests), stderr held
# back on more than one thread (process_tests), the whole program's sound tests (sound_tests)
# and the built program against a private sound server (e2e_server_*). Only what they need is
# built. A race reported inside the sound libraries alone is suppressed
# (tests/e2e/tsan_libraries.supp); any other fails the run, its report shown.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="suppressions=$PWD/tests/e2e/tsan_libraries.supp:log_path=$reports/race:exitcode=66"
run() {
  echo "== tsan: $*"
  if ! "$@" || compgen -G "$reports/race*" >/dev/null; then
    cat "$reports"/race* 2>/dev/null || true
    echo "FAIL: $* under ThreadSanitizer" >&2
    exit 1
  fi
}
run build-tsan/audio/audio_tests --gtest_brief=1
run build-tsan/process/process_tests --gtest_brief=1
run build-tsan/tests/sound_tests --gtest_brief=1
for mode in stopped closed latent frozen restarted; do
  run bash tests/e2e/server_life_test.sh build-tsan "$mode"
done
echo "tsan: no data race"
