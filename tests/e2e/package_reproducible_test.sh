#!/usr/bin/env bash
# The packages are reproducible: the commit that PACKAGE_DIR was built from (HEAD), cloned into a
# folder of another name and built again now, later, with another umask and time zone (in a
# chroot of its own, in another build folder, without the tests), gives the same .deb files and
# the same orig tarball, byte for byte.
# Usage: package_reproducible_test.sh PACKAGE_DIR   (as root)
set -euo pipefail
packages=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tests/e2e/work_lib.sh"
e2e_work
clone=$work/another-name-$RANDOM
git -c advice.detachedHead=false clone --quiet --shared "$repo" "$clone"
git -C "$clone" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
(umask 0002 && TZ=Pacific/Kiritimati bash "$clone/scripts/package.sh" --nocheck --out "$work/again" \
  >"$work/build.log" 2>&1) || { tail -n 30 "$work/build.log" >&2; fail "the second build"; }
compared=0
for file in "$packages"/*.deb "$packages"/*.orig.tar.*; do
  again=$work/again/$(basename "$file")
  [ -f "$again" ] || fail "the second build made no $(basename "$file")"
  if ! cmp -s "$file" "$again"; then
    command -v diffoscope >/dev/null && diffoscope "$file" "$again" >&2 || true
    fail "$(basename "$file") differs: $(sha256sum "$file" "$again")"
  fi
  compared=$((compared + 1))
done
((compared >= 3)) || fail "only $compared files compared"
echo "ok   reproducible: $(cd "$packages" && ls *.deb *.orig.tar.* | paste -sd ' ') the same bytes from $clone"
