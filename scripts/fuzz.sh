#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time:
# first every regression input of its corpus once, then fuzzing on a copy of the corpus, so the
# inputs found on the way stay out of the repository. Any crash, leak or timeout fails the script
# and names the input that reproduces it. Before that, the fuzzers' own checks (fuzz_tests) run.
#   FUZZ_SECONDS  fuzzing time per target (default 15)
#   FUZZ_TARGETS  the targets to run (default all five)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-15}"
read -r -a targets <<<"${FUZZ_TARGETS:-fuzz_config_reader fuzz_blaster fuzz_key_decoder fuzz_screen fuzz_chip_core}"
build="build-fuzz"

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz.sh: clang and clang++ are needed (scripts/install-deps.sh installs them)" >&2
  exit 2
fi
clang++ --version | head -n 1

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTASTON_FUZZ=ON -DTASTON_TESTS=ON -DTASTON_WERROR=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" fuzz_tests -j"$(nproc)"

echo "== the fuzzers' own checks"
"$build/fuzz/fuzz_tests" --gtest_brief=1

work="$(mktemp -d "${TMPDIR:-/tmp}/taston-fuzz.XXXXXX")"
echo "== fuzzing ${seconds} s per target; logs, corpora and findings in $work"
failed=()

for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  corpus="fuzz/corpus/$target"
  log="$work/$target.log"

  # Inputs that once found a fault come first, each run once on its own.
  shopt -s nullglob
  regressions=("$corpus"/regression-*)
  shopt -u nullglob
  for input in "${regressions[@]}"; do
    if ! "$binary" -timeout=5 "$input" >"$log.regression" 2>&1; then
      grep -E 'invariant violated|ERROR|SUMMARY' "$log.regression" | head -n 5 >&2 || true
      echo "FAIL $target: regression input $input (log $log.regression)" >&2
      failed+=("$target")
      continue 2
    fi
  done

  mkdir -p "$work/corpus/$target" "$work/findings/$target"
  cp -R "$corpus/." "$work/corpus/$target/"
  echo "-- $target"
  if "$binary" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$target/" "$work/corpus/$target" >"$log" 2>&1; then
    grep -E '^Done' "$log" || true
  else
    grep -E 'invariant violated|ERROR|SUMMARY' "$log" | head -n 5 >&2 || true
    shopt -s nullglob
    for finding in "$work/findings/$target"/*; do
      echo "FAIL $target: reproduce with $binary $finding" >&2
    done
    shopt -u nullglob
    echo "FAIL $target: log $log" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all targets ran ${seconds} s without a fault"
