# shellcheck shell=bash
# Clean chroots of this machine's Debian release, as Debian's builders use them (sourced by
# scripts/package.sh and tests/e2e/package_chroot_test.sh; as root).
#
# chroot_base: prints the path of a tarball of the release's buildd variant (build-essential and
# apt, nothing else), making it first if the cache lacks it. It is kept under TASTON_CACHE
# (default ~/.cache/taston) in a file named by a hash of the suite, the architecture, the package
# sources, the recipe's number and the month, so that a change to any of them (and a new month,
# with the release's updates) makes a new one; the others go once a day old.
# chroot_unpack DIR: unpacks that tarball into DIR (a fresh chroot each time).
# chroot_run DIR COMMAND...: runs COMMAND in the chroot DIR, in a mount and process namespace of
# its own (/proc, /dev and apt's package cache mounted there go with it; no process outlives it).
# apt's downloaded packages are kept between runs in TASTON_CACHE/apt-archives.

chroot_cache=${TASTON_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/taston}

chroot_base() {
  local suite arch sources=() f key tarball recipe=1 # recipe counts up when the way changes
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  arch=$(dpkg --print-architecture)
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -s $f ]] && sources+=("$f")
  done
  key=$( (echo "$suite $arch $recipe $(date +%Y-%m)"; cat "${sources[@]}") | sha256sum | cut -c1-16)
  tarball=$chroot_cache/chroot-$suite-$arch-$key.tar
  mkdir -p "$chroot_cache"
  (
    flock 9
    find "$chroot_cache" -mindepth 1 -maxdepth 1 -name "chroot-$suite-$arch-*.tar" \
      ! -path "$tarball" -mtime +0 -delete
    if [[ ! -s $tarball ]]; then
      echo "making the $suite chroot $tarball" >&2
      mmdebstrap --quiet --variant=buildd "$suite" "${tarball%.tar}.making.tar" \
        "${sources[@]}" >&2
      mv "${tarball%.tar}.making.tar" "$tarball"
    fi
  ) 9>"$chroot_cache/chroot.lock"
  echo "$tarball"
}

chroot_unpack() {
  mkdir -p "$1"
  tar -xf "$(chroot_base)" -C "$1"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

chroot_run() {
  local root=$1
  shift
  mkdir -p "$chroot_cache/apt-archives/partial"
  unshare --mount --pid --fork --kill-child -- bash -euc '
    root=$1 archives=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
      DEBIAN_FRONTEND=noninteractive "$@"
  ' chroot_run "$root" "$chroot_cache/apt-archives" "$@"
}

# The apt archive cache is shared: one chroot's apt at a time.
chroot_apt() {
  local root=$1
  shift
  (
    flock 9
    chroot_run "$root" apt-get -o APT::Keep-Downloaded-Packages=true "$@"
  ) 9>"$chroot_cache/apt-archives.lock"
}
