#!/usr/bin/env bash
# The Debian package: lintian finds no error, and even pedantic lintian no
# missing hardening nor unneeded section (Maryland's TWS.MD is overridden);
# it unpacks into a scratch directory, and the programs installed from it
# print one version and the licence and search the installed data from any
# directory. make install into a DESTDIR too (two of them, and from a
# checkout whose path has a blank), make uninstall from each.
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
command -v lintian >/dev/null 2>&1 || fail "lintian is not installed (sudo apt-get install -y lintian)"
# Every tag lintian shows, pedantic, informational and experimental ones
# included, is a finding: the package and its source are to be clean.
lintian_clean() {  # what
  lintian --pedantic -I -E --tag-display-limit 0 "$@" 2>&1 | grep -v '^running with root privileges' > "$scratch/lintian.txt" || true
  cat "$scratch/lintian.txt"
  ! grep -q '^[EWIPXO]:' "$scratch/lintian.txt" || fail "lintian reports tags on $*"
}
echo "== lintian $deb"
lintian_clean "$deb"
echo "== lintian on the source package"
"$source/packaging/copy_checkout.sh" "$source" "$scratch/source/townscope"
(cd "$scratch/source/townscope" && dpkg-source -b . >"$scratch/dpkg-source.log" 2>&1) ||
  { cat "$scratch/dpkg-source.log" >&2; fail "dpkg-source -b failed"; }
lintian_clean "$scratch/source/townscope_${version}.dsc"

echo "== dpkg-deb -x"
dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -f "$deb" Depends | grep -q libncurses || fail "no ncurses dependency: $(dpkg-deb -f "$deb" Depends)"
for page in townscope tws-find tws-build; do
  [ -f "$scratch/root/usr/share/man/man1/$page.1.gz" ] || fail "no man page $page.1.gz"
done
[ -f "$scratch/root/usr/share/doc/townscope/copyright" ] || fail "no copyright file"
grep -q '^License: MIT$' "$scratch/root/usr/share/doc/townscope/copyright" || fail "the copyright file names no MIT licence"
grep -q '^License: CC-BY-4.0$' "$scratch/root/usr/share/doc/townscope/copyright" || fail "the copyright file lost the data's CC BY 4.0"
grep -q '^ Section 8 -- Interpretation\.$' "$scratch/root/usr/share/doc/townscope/copyright" ||
  fail "the copyright file does not carry the whole text of CC BY 4.0"
[ -f "$scratch/root/usr/share/lintian/overrides/townscope" ] || fail "no lintian override in the package"
dpkg-deb -f "$deb" Suggests | grep -qx 'cups-client' || fail "no Suggests of the package with lp (cups-client): $(dpkg-deb -f "$deb" Suggests)"
dpkg-deb -f "$deb" Homepage | grep -vq example || fail "the Homepage is an example: $(dpkg-deb -f "$deb" Homepage)"
for program in townscope tws-find tws-build; do
  [ -f "$scratch/root/usr/share/bash-completion/completions/$program" ] || fail "no bash completion for $program"
  [ -f "$scratch/root/usr/share/zsh/vendor-completions/_$program" ] || fail "no zsh completion for $program"
  [ -f "$scratch/root/usr/share/fish/vendor_completions.d/$program.fish" ] || fail "no fish completion for $program"
  ! readelf -S "$scratch/root/usr/bin/$program" | grep -q '\.comment' || fail "$program keeps its .comment section"
  readelf -d "$scratch/root/usr/bin/$program" | grep -q 'FLAGS_1.*NOW' || fail "$program is not bound at start (-z now)"
done
[ -f "$scratch/root/usr/share/doc/townscope/changelog.gz" ] || fail "no changelog.gz"
echo "== the installed completions, in the folders the shells read"
bash "$source/tests/package/check_completion.sh" "$scratch/root/usr/share/bash-completion/completions" ||
  fail "the installed bash completion"
zsh -f "$source/tests/package/check_completion_zsh.zsh" "$scratch/root/usr/share/zsh/vendor-completions" ||
  fail "the installed zsh completion"
bash "$source/tests/package/check_completion_fish.sh" "$scratch/root/usr/share/fish/vendor_completions.d" ||
  fail "the installed fish completion"

check_installed() {  # root prefix
  local root=$1 prefix=$2 out
  for program in townscope tws-find tws-build; do
    out=$("$root$prefix/bin/$program" --version)
    [ "$(echo "$out" | head -1)" = "$program $version" ] || fail "$program --version says '$out', not '$program $version'"
    echo "$out" | grep -q 'MIT licence' || fail "$program --version names no licence: $out"
  done
  out=$(cd / && XDG_DATA_DIRS="$root$prefix/share" TOWNSCOPE_DATA= HOME="$scratch" \
        "$root$prefix/bin/tws-find" city springfield -s il)
  echo "$out" | grep -q '^IL Springfield' || fail "no Springfield IL from the installed data: $out"
  # The side files installed beside the state files are taken: the feature
  # id and class of the .ids file come with the place.
  out=$(cd / && XDG_DATA_DIRS="$root$prefix/share" TOWNSCOPE_DATA= HOME="$scratch" \
        "$root$prefix/bin/tws-find" --format json city springfield -s il)
  echo "$out" | grep -q '"feature_id": "[0-9]' && echo "$out" | grep -q '"feature_class": "Populated Place"' ||
    fail "the installed data in $root gives no feature id or class (its side files passed over): $(echo "$out" | grep feature_ | head -2)"
}
check_installed "$scratch/root" /usr

echo "== the autopkgtest (debian/tests) on the unpacked package"
grep -q '^Tests: installed-programs$' "$source/debian/tests/control" || fail "debian/tests/control names no test"
grep -q '^Testsuite: autopkgtest$' "$scratch/source/townscope_${version}.dsc" || fail "the source package has no Testsuite: autopkgtest"
mkdir -p "$scratch/autopkgtest"
(cd / && PATH="$scratch/root/usr/bin:$PATH" XDG_DATA_DIRS="$scratch/root/usr/share" AUTOPKGTEST_TMP="$scratch/autopkgtest" \
   sh "$source/debian/tests/installed-programs" >"$scratch/autopkgtest.log" 2>&1) ||
  { cat "$scratch/autopkgtest.log" >&2; fail "the autopkgtest failed on the unpacked package"; }
cat "$scratch/autopkgtest.log"
# The overrides name the words lintian takes for misspelt, no blanket one.
! grep -qE '^townscope: [a-z-]+ \*' "$scratch/root/usr/share/lintian/overrides/townscope" ||
  fail "a blanket lintian override: $(grep -E '^townscope: [a-z-]+ \*' "$scratch/root/usr/share/lintian/overrides/townscope")"
description=$(dpkg-deb -f "$deb" Description)
for word in $(sed -n 's/^set(TWS_FIND_FORMATS text \(.*\))$/\1/p' "$source/completions/words.cmake") \
            territories "District of Columbia" "American Samoa" Guam "Northern Mariana Islands" "Puerto Rico" "Virgin Islands"; do
  echo "$description" | tr '\n' ' ' | sed 's/  */ /g' | grep -qiF "$word" || fail "the description does not name $word: $description"
done

echo "== make install PREFIX=/usr DESTDIR=..."
one="$scratch/installed one" two="$scratch/installed two"
make -C "$source" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$one" >/dev/null
check_installed "$one" /usr
for program in townscope tws-find tws-build; do
  ! readelf -S "$one/usr/bin/$program" | grep -q '\.symtab' || fail "make install left $program unstripped"
done
[ ! -e "$one/usr/share/lintian" ] || fail "make install installs a lintian override (only the package has one)"

echo "== make uninstall removes from the DESTDIR it is given, or refuses"
make -C "$source" --no-print-directory install-strip BUILD="$build" PREFIX=/usr DESTDIR="$two" >/dev/null
files_one=$(cd "$one" && find . ! -type d | sort)
files_two=$(cd "$two" && find . ! -type d | sort)
[ -n "$files_two" ] && [ "$files_one" = "$files_two" ] || fail "make install-strip into a second DESTDIR wrote other files"
make -C "$source" --no-print-directory uninstall BUILD="$build" DESTDIR="$one" >/dev/null
left=$(cd "$one" && find . ! -type d)
[ -z "$left" ] || fail "make uninstall DESTDIR=one left: $left"
for dir in usr/share/townscope usr/share/doc/townscope; do
  [ ! -d "$one/$dir" ] || fail "make uninstall left the folder $dir"
done
[ "$(cd "$two" && find . ! -type d | sort)" = "$files_two" ] ||
  fail "make uninstall DESTDIR=one touched the files of the other DESTDIR"
# Again into the first, or without a DESTDIR: nothing of theirs is recorded.
for args in "DESTDIR=$one" "DESTDIR="; do
  if out=$(make -C "$source" --no-print-directory uninstall BUILD="$build" "$args" 2>&1); then
    fail "make uninstall $args with nothing installed there succeeded: $out"
  fi
  echo "$out" | grep -q "nothing was installed from .* nothing removed" || fail "make uninstall $args says: $out"
  echo "$out" | grep -qF "installed into DESTDIR=$two" || fail "make uninstall $args names no DESTDIR it could remove: $out"
done
[ "$(cd "$two" && find . ! -type d | sort)" = "$files_two" ] || fail "a refused make uninstall removed files"
make -C "$source" --no-print-directory uninstall BUILD="$build" DESTDIR="$two" >/dev/null
left=$(cd "$two" && find . ! -type d)
[ -z "$left" ] || fail "make uninstall DESTDIR=two left: $left"

echo "== make install from a checkout under a folder with a blank"
blank="$scratch/a folder with a blank/townscope"
"$source/packaging/copy_checkout.sh" "$source" "$blank"
cmake -S "$blank" -B "$blank/build" -DTOWNSCOPE_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$scratch/blank.log" 2>&1 &&
  make -C "$blank" --no-print-directory install JOBS="${JOBS:-4}" PREFIX=/usr DESTDIR="$scratch/blank root" >>"$scratch/blank.log" 2>&1 ||
  { tail -20 "$scratch/blank.log" >&2; fail "make install from a folder with a blank in its path failed"; }
check_installed "$scratch/blank root" /usr
[ "$(cd "$scratch/blank root" && find . ! -type d | sort)" = "$files_two" ] ||
  fail "make install from a folder with a blank installed other files"

echo "== make run: no Entering directory lines"
out=$(make -C "$source" --no-print-directory run BUILD="$build" ARGS=--version 2>&1)
echo "$out" | grep -q "^townscope $version" || fail "make run did not run the program: $out"
! echo "$out" | grep -q "Entering directory" || fail "make run prints Entering directory lines"

echo "== make after a failed configure configures again"
cmake -S "$source" -B "$scratch/failed" -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON >/dev/null 2>&1 &&
  fail "the configure without nlohmann-json succeeded"
out=$(make -C "$source" --no-print-directory programs BUILD="$scratch/failed" 2>&1 || true)
echo "$out" | grep -q "Configuring incomplete" ||
  fail "make did not run the configure again after a failed one: $out"
echo "package checks passed"
