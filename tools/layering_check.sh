#!/usr/bin/env bash
# Holds every project include to the arrows between the folders. The arrows are the libraries'
# own links, as the build writes them to layering.txt ("folder: the folders it links"): a folder's
# code includes its own headers and those of the folders beneath it, directly or further down;
# test support (testing/) is for tests, benchmarks, tools and fuzzers only, and nothing includes
# tests/ or bench/. Prints each include that breaks them and fails if there is one.
#   layering_check.sh LAYERING_TXT [SOURCE_DIR]
#   layering_check.sh --map LAYERING_TXT    prints the arrows as docs/ARCHITECTURE.md draws them
#   layering_check.sh --check-map LAYERING_TXT [SOURCE_DIR]
#                                           fails when docs/ARCHITECTURE.md draws other arrows
set -euo pipefail

mode=check
case "${1:-}" in --map | --check-map) mode="${1#--}"; shift ;; esac
layering="$(realpath "$1")"
cd "${2:-$(dirname "$0")/..}"

# The folders that hold tests and their support: they may include every production folder.
test_side="testing tools bench fuzz tests"

declare -A links=()
production=()
while IFS=: read -r folder stands_on; do
  [[ " $test_side " == *" $folder "* ]] && continue
  links[$folder]="$(echo $stands_on)"
  production+=("$folder")
done <"$layering"

declare -A below=() depth=()
beneath() {  # beneath FOLDER: every folder it stands on, directly or further down
  local folder="$1" all="" d sub
  [[ -n "${below[$folder]+set}" ]] && return
  local deepest=0
  for d in ${links[$folder]}; do
    beneath "$d"
    all+=" $d ${below[$d]}"
    ((depth[$d] + 1 > deepest)) && deepest=$((depth[$d] + 1))
  done
  below[$folder]="$(printf '%s\n' $all | sort -u | tr '\n' ' ')"
  depth[$folder]=$deepest
}
for f in "${production[@]}"; do beneath "$f"; done

draw_map() {  # the arrows, the highest folder first; those that stand on nothing last
  local f line width=0 alone=()
  for f in "${production[@]}"; do ((${#f} + 1 > width)) && width=$((${#f} + 1)); done
  for f in "${production[@]}"; do echo "${depth[$f]} $f"; done | sort -k1,1nr -s |
    while read -r _ f; do
      [[ -z "${links[$f]}" ]] && continue
      line="$(printf "%-${width}s ──>" "$f/")"
      for d in ${links[$f]}; do line+=" $d/"; done
      echo "$line"
    done
  for f in "${production[@]}"; do [[ -z "${links[$f]}" ]] && alone+=("$f/"); done
  ((${#alone[@]})) && echo "$(IFS=,; echo "${alone[*]}" | sed 's|,|, |g')  stand on nothing of the project"
  return 0
}

case "$mode" in
  map) draw_map; exit 0 ;;
  check-map)
    drawn="$(sed -n '/^## Folders and what stands on what/,/^## /p' docs/ARCHITECTURE.md |
      sed -n '/^```$/,/^```$/p' | sed '1d;$d')"
    if [[ "$drawn" != "$(draw_map)" ]]; then
      echo "docs/ARCHITECTURE.md draws other arrows than the build's links; they are:" >&2
      draw_map >&2
      exit 1
    fi
    echo "layering_check: docs/ARCHITECTURE.md draws the build's arrows"
    exit 0 ;;
esac

allowed() {  # allowed FOLDER FILE INCLUDED_FOLDER
  local folder="$1" file="$2" included="$3"
  [[ "$included" == "$folder" ]] && return 0
  if [[ " $test_side " == *" $folder "* ]]; then
    [[ " ${production[*]} testing " == *" $included "* ]] && return 0
    [[ "$folder" == fuzz && "$included" == fuzz ]] && return 0
    return 1
  fi
  [[ " ${below[$folder]:-} " == *" $included "* ]] && return 0
  # A folder's tests may use the test support as well.
  [[ "$file" == *_test.cpp && "$included" == testing ]] && return 0
  return 1
}

faults=0
while IFS= read -r -d '' file; do
  folder="${file%%/*}"
  while IFS= read -r included; do
    if ! allowed "$folder" "$file" "$included"; then
      echo "$file includes $included/ ($folder/ stands on: ${below[$folder]:-its own headers})"
      faults=$((faults + 1))
    fi
  done < <(sed -n 's|^#include "\([a-z0-9_]*\)/.*"|\1|p' "$file")
done < <(find "${production[@]}" $test_side \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults)); then
  echo "layering_check: $faults include(s) against the arrows" >&2
  exit 1
fi
echo "layering_check: every include follows the arrows"
