#!/usr/bin/env bash
# Holds every project include to the arrows between the folders (docs/ARCHITECTURE.md): a
# folder's code includes its own headers and those of the folders beneath it; test support
# (testing/) is for tests, benchmarks, tools and fuzzers only, and nothing includes tests/ or
# bench/. Prints each include that breaks them and fails if there is one.
#   layering_check.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A beneath=(
  [time]=""
  [console]="time"
  [config]="console time"
  [ports]="time"
  [audio]="ports time"
  [rig]=""
  [fm]="console config ports rig time"
  [main]="fm config console ports audio rig time"
)
production="time console config ports audio rig fm main"

allowed() {  # allowed FOLDER FILE INCLUDED_FOLDER
  local folder="$1" file="$2" included="$3"
  [[ "$included" == "$folder" ]] && return 0
  case "$folder" in
    testing | tools | bench | fuzz | tests)
      [[ " $production testing " == *" $included "* ]] && return 0
      [[ "$folder" == fuzz && "$included" == fuzz ]] && return 0
      return 1 ;;
  esac
  [[ " ${beneath[$folder]} " == *" $included "* ]] && return 0
  # A folder's tests may use the test support as well.
  [[ "$file" == *_test.cpp && "$included" == testing ]] && return 0
  return 1
}

faults=0
while IFS= read -r -d '' file; do
  folder="${file%%/*}"
  while IFS= read -r included; do
    if ! allowed "$folder" "$file" "$included"; then
      echo "$file includes $included/ ($folder/ stands on: ${beneath[$folder]:-its own headers})"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*"|\1|p' "$file")
done < <(find time console config ports audio rig fm main testing tools bench fuzz tests \
  \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults)); then
  echo "layering_check: $faults include(s) against the arrows" >&2
  exit 1
fi
echo "layering_check: every include follows the arrows"
