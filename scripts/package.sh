#!/usr/bin/env bash
# Builds the Debian source and binary packages of the commit checked out (HEAD), as Debian's
# builders do: the orig tarball made from the commit (git archive, without debian/), then
# dpkg-buildpackage in a clean chroot of this machine's release (scripts/chroot_lib.sh) in which
# only the build dependencies are installed, as a user that is not root. Into build-package/:
# the .dsc, the orig and debian tarballs, the _ARCH.changes and .buildinfo, taston_*_ARCH.deb and
# its -dbgsym. Install the package with: sudo apt install ./build-package/taston_*_amd64.deb
#
# --arch arm64|armhf cross-builds the same source the same way, the target's build dependencies
# inside the chroot, into build-package-ARCH/; without its tests (scripts/cross_test.sh runs
# them under qemu-user).
# --nocheck builds without running the tests; --out DIR puts the packages into DIR instead.
# Uncommitted changes are not in the package: it is the commit's.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(dpkg --print-architecture)
arch=$native
nocheck=
out=
while (($#)); do
  case $1 in
    --arch) arch=${2:?--arch needs an architecture}; shift 2 ;;
    --nocheck) nocheck=1; shift ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    *) echo "usage: package.sh [--arch arm64|armhf] [--nocheck] [--out DIR]" >&2; exit 2 ;;
  esac
done
case $arch in "$native" | arm64 | armhf) ;; *) echo "package.sh: no build for '$arch'" >&2; exit 2 ;; esac
[[ $(id -u) == 0 ]] || { echo "package.sh: the chroot needs root" >&2; exit 2; }
[[ $arch == "$native" ]] || nocheck=1
if [[ -z $out ]]; then
  out="build-package"
  [[ $arch == "$native" ]] || out+=-$arch
fi
bash scripts/install-deps.sh --package-only
source scripts/chroot_lib.sh

source=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  echo "package.sh: uncommitted changes are left out; the package is HEAD's" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/taston-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The source as it stands in the commit, its files' times the commit's.
git archive --format=tar --prefix="$source-$upstream/" HEAD -- . ':(exclude)debian' |
  xz -6 -T1 >"$work/${source}_$upstream.orig.tar.xz"
root=$work/root
chroot_unpack "$root"
# A folder of its own under /build, named at random: nothing of the package may depend on it.
mkdir -p "$root/build"
build=$(mktemp -d "$root/build/$source.XXXXXX")
tar -xJf "$work/${source}_$upstream.orig.tar.xz" -C "$build"
git archive --format=tar HEAD debian | tar -x -C "$build/$source-$upstream"
cp "$work/${source}_$upstream.orig.tar.xz" "$build/"
inner=${build#"$root"}

profiles=()
options="parallel=$(nproc)"
if [[ -n $nocheck ]]; then
  profiles=(nocheck)
  options+=" nocheck"
fi
build_deps=(build-dep -y --no-install-recommends)
if [[ $arch != "$native" ]]; then
  profiles+=(cross)
  chroot_run "$root" dpkg --add-architecture "$arch"
  build_deps+=(--host-architecture "$arch")
fi
((${#profiles[@]})) && build_deps+=(--build-profiles "$(IFS=,; echo "${profiles[*]}")")
chroot_apt "$root" -q update >/dev/null
[[ $arch == "$native" ]] ||
  chroot_apt "$root" -q -y --no-install-recommends install "crossbuild-essential-$arch" >/dev/null
chroot_apt "$root" -q "${build_deps[@]}" "$inner/$source-$upstream" >/dev/null
chroot_run "$root" useradd --create-home builder
chroot_run "$root" chown -R builder: "$inner"
buildpackage=(dpkg-buildpackage --build=full --no-sign)
[[ $arch == "$native" ]] || buildpackage+=(--host-arch "$arch")
((${#profiles[@]})) && buildpackage+=(--build-profiles="$(IFS=,; echo "${profiles[*]}")")
chroot_run "$root" runuser -u builder -- env DEB_BUILD_OPTIONS="$options" \
  HOME=/home/builder sh -c 'cd "$1" && shift && exec "$@"' sh "$inner/$source-$upstream" "${buildpackage[@]}"

rm -rf "$out"
mkdir -p "$out"
for f in "$build"/*; do [[ -f $f ]] && cp "$f" "$out/"; done
ls "$out"
echo "package: $(ls "$out/${source}"_*_"$arch".deb)"
