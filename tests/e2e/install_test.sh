#!/usr/bin/env bash
# cmake --install into a prefix of its own: exactly the program, its manual pages, the documents,
# the sample and the system's configuration, and the installed program runs from elsewhere.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source "$(dirname "$0")/dtmf_lib.sh"
e2e_work
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
files=$(cd "$prefix" && find . -type f | sort)
expected="./bin/taston
./etc/taston/TASTON.cfg
./share/bash-completion/completions/taston
./share/doc/taston/LICENSE
./share/doc/taston/README.md
./share/doc/taston/examples/TASTON.cfg
./share/man/man1/taston.1
./share/man/man5/TASTON.cfg.5"
if [ "$files" != "$expected" ]; then
  echo "FAIL: installed files:"$'\n'"$files" >&2
  exit 1
fi
mkdir "$work/elsewhere"
printf ' 1\033' | (cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$work" \
  "$prefix/bin/taston" -c "$prefix/etc/taston/TASTON.cfg" --device none -o "$work/x.wav" >/dev/null)
[ "$(dtmf_heard "$work/x.wav")" = 0301234567 ] || { echo "FAIL: the installed program" >&2; exit 1; }

# Installed for the prefix it was configured for (into a DESTDIR): the folder that receives the
# sample is one the program searches, before /etc/taston.
DESTDIR="$work/dest" cmake --install "$build" >/dev/null
installed=$(cd "$work/dest" && find . -path '*/taston/TASTON.cfg' -not -path '*/share/*' | sed 's|^\.||')
installed_dir=$(dirname "$installed")
mkdir "$work/lone" "$work/home"
cp "$build/taston" "$work/lone/"
status=0
printf ' \033' | (cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$work/home" \
  "$work/lone/taston" -d none >/dev/null 2>"$work/err") || status=$?
if [ -e "$installed" ] || [ -e /etc/taston/TASTON.cfg ]; then
  echo "skipped: $installed or /etc/taston/TASTON.cfg is on this machine"
else
  [ "$status" = 1 ] || { echo "FAIL: no configuration: status $status" >&2; exit 1; }
  searched=$(sed -n 's/.*searched: //p' "$work/err")
  [[ ", $searched," == *", $installed_dir,"* && $searched == *", /etc/taston" ]] ||
    { echo "FAIL: installed in $installed_dir, searched $searched" >&2; exit 1; }
  echo "the installed configuration's folder $installed_dir is searched"
fi
echo "cmake --install: $(wc -l <<<"$files") files; the installed program runs"
