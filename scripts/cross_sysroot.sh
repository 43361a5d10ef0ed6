#!/usr/bin/env bash
# Prints the folder of a sysroot of Debian ARCH's libraries for a cross build (arm64, armhf),
# making it first if the cache lacks it: the -dev packages that building the program and its
# tests needs, unpacked by mmdebstrap from this system's own package sources without running
# anything of the target. Nothing of the target is installed on this system.
# Usage: cross_sysroot.sh ARCH
#
# The sysroot is kept under TASTON_CACHE (default ~/.cache/taston), in a folder named by a hash
# of the architecture, the suite, the package sources and this script, so a change to any of
# them makes a new one; it is filled in a folder of its own and renamed when whole.
set -euo pipefail
arch=$1
case $arch in arm64 | armhf) ;; *) echo "cross_sysroot.sh: no cross build for '$arch'" >&2; exit 2 ;; esac

# The target's forms of the -dev packages that scripts/install-deps.sh installs for amd64.
packages=libc6-dev,libstdc++-12-dev,libsdl2-dev,libadplug-dev,libsndfile1-dev,libncurses-dev
packages+=,libhamlib-dev,libsoxr-dev,libgtest-dev,libgmock-dev,libbenchmark-dev,libspandsp-dev

suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s $f ]] && sources+=("$f")
done
key=$( (echo "$arch $suite $packages"; cat "${sources[@]}" "$0") | sha256sum | cut -c1-16)
cache=${TASTON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/taston}
root=$cache/sysroot-$arch-$key
mkdir -p "$cache"
exec 9>"$cache/sysroot.lock"
flock 9
if [[ ! -d $root ]]; then
  rm -rf "$cache/sysroot-$arch-"* # older recipes' sysroots
  work=$(mktemp -d "$cache/making-$arch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "making the $arch sysroot in $root" >&2
  mmdebstrap --quiet --variant=extract --architectures="$arch" --include="$packages" \
    --skip=cleanup/apt/cache "$suite" "$work/root" "${sources[@]}" >&2

  # qemu's -L would take the sysroot's /dev for the real one (no pseudo-terminals there).
  rm -rf "$work/root/dev"
  # Links to absolute paths (libtinfo.so -> /lib/...) would lead out of the sysroot.
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work/root$target")" "$link"
  done < <(find "$work/root" -type l -lname '/*' -print0)

  # A dpkg database of the unpacked packages, their files named at the sysroot's final place,
  # for dpkg-shlibdeps to find which package a library comes from and its symbols
  # (DPKG_ADMINDIR=ROOT/var/lib/dpkg; scripts/package.sh).
  admin=$work/root/var/lib/dpkg
  mkdir -p "$admin/info"
  echo 1 >"$admin/info/format" # the files of Multi-Arch: same packages named PACKAGE:ARCH
  echo "$arch" >"$admin/arch"
  : >"$admin/status"
  for deb in "$work/root/var/cache/apt/archives/"*.deb; do
    name=$(dpkg-deb --field "$deb" Package)
    [[ $(dpkg-deb --field "$deb" Multi-Arch) == same ]] && name+=":$arch"
    { dpkg-deb --field "$deb" | grep -v '^Status:'; echo "Status: install ok installed"; echo; } \
      >>"$admin/status"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' |
      grep -v '^/$' | sed "s|^|$root|" >"$admin/info/$name.list"
    mkdir "$work/control"
    dpkg-deb --control "$deb" "$work/control"
    for f in shlibs symbols; do
      [[ -f $work/control/$f ]] && cp "$work/control/$f" "$admin/info/$name.$f"
    done
    rm -rf "$work/control"
  done
  rm -f "$work/root/var/cache/apt/archives/"*.deb
  mv "$work/root" "$root"
fi
echo "$root"
