#!/usr/bin/env bash
# Prints the folder of a sysroot of Debian ARCH's libraries for a cross build (arm64, armhf),
# making it first if the cache lacks it: the -dev packages that building the program and its
# tests needs, unpacked by mmdebstrap from this system's own package sources without running
# anything of the target. Nothing of the target is installed on this system.
# Usage: cross_sysroot.sh ARCH
#
# The sysroot is kept under TASTON_CACHE (default ~/.cache/taston), in a folder named by a hash
# of the architecture, the suite, the packages, the package sources, the recipe's number and the
# month, so that a change to any of them (and a new month, with the target's updates) makes a
# new one. It is filled in a folder of its own and renamed when whole; other sysroots of the
# architecture go once a day old (a run still at work on one would not last that long).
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
recipe=1 # counts up when the way the sysroot is made changes
key=$( (echo "$arch $suite $packages $recipe $(date +%Y-%m)"; cat "${sources[@]}") | sha256sum |
  cut -c1-16)
cache=${TASTON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/taston}
root=$cache/sysroot-$arch-$key
mkdir -p "$cache"
exec 9>"$cache/sysroot.lock"
flock 9
find "$cache" -mindepth 1 -maxdepth 1 -name "sysroot-$arch-*" ! -path "$root" -mtime +0 \
  -exec rm -rf {} +
rm -rf "$cache/making-$arch."* # left by a run that was killed
if [[ ! -d $root ]]; then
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
  touch "$work/root" # its age is the sysroot's, not its packages'
  mv "$work/root" "$root"
fi
echo "$root"
