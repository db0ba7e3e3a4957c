#!/usr/bin/env bash
# The Debian package: lintian finds no error, it unpacks into a scratch
# directory, and the programs installed from it print one version and search
# the installed data from any directory. make install into a DESTDIR too.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/townscope_${version}_${arch}.deb"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "no package $deb"
echo "== lintian $deb"
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1 || true
  cat "$scratch/lintian.txt"
  ! grep -q '^E:' "$scratch/lintian.txt" || fail "lintian reports errors"
else
  fail "lintian is not installed (sudo apt-get install -y lintian)"
fi

echo "== dpkg-deb -x"
dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -f "$deb" Depends | grep -q libncurses || fail "no ncurses dependency: $(dpkg-deb -f "$deb" Depends)"
for page in townscope tws-find tws-build; do
  [ -f "$scratch/root/usr/share/man/man1/$page.1.gz" ] || fail "no man page $page.1.gz"
done
[ -f "$scratch/root/usr/share/doc/townscope/copyright" ] || fail "no copyright file"
[ -f "$scratch/root/usr/share/doc/townscope/changelog.gz" ] || fail "no changelog.gz"

check_installed() {  # root prefix
  local root=$1 prefix=$2 out
  for program in townscope tws-find tws-build; do
    out=$("$root$prefix/bin/$program" --version)
    [ "$out" = "$program $version" ] || fail "$program --version says '$out', not '$program $version'"
  done
  out=$(cd / && XDG_DATA_DIRS="$root$prefix/share" TOWNSCOPE_DATA= HOME="$scratch" \
        "$root$prefix/bin/tws-find" city springfield -s il)
  echo "$out" | grep -q '^IL Springfield' || fail "no Springfield IL from the installed data: $out"
}
check_installed "$scratch/root" /usr

echo "== make install PREFIX=/usr DESTDIR=..."
make -C "$source" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$scratch/installed" >/dev/null
check_installed "$scratch/installed" /usr
echo "package checks passed"
