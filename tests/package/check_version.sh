#!/usr/bin/env bash
# One version: the newest debian/changelog entry gives the version and the
# release date; the three programs' --version, the built man pages' .TH
# lines and CMake's project version all say the same, and no source page
# writes a version of its own. The reading of the changelog, over a table of
# sign-off dates.
set -u
build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
status=0
bad() { echo "check_version: $*" >&2; status=1; }

release=$(cmake -P "$source/cmake/Release.cmake" 2>&1) || { echo "check_version: $release" >&2; exit 1; }
version=${release% *}
date=${release#* }
head=$(head -1 "$source/debian/changelog")
[ "$head" = "townscope ($version) unstable; urgency=medium" ] || bad "the changelog begins '$head', not version $version"

cached=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$cached" = "$version" ] || bad "CMake's project version is '$cached', not $version"
for program in townscope tws-find tws-build; do
  said=$("$build/$program" --version | head -1)
  [ "$said" = "$program $version" ] || bad "$program --version says '$said', not '$program $version'"
done
for page in townscope tws-find tws-build; do
  th=$(head -1 "$build/man/$page.1")
  want=".TH $(echo "$page" | tr a-z A-Z) 1 \"$date\" \"townscope $version\" \"User Commands\""
  [ "$th" = "$want" ] || bad "$page.1 begins '$th', not '$want'"
  grep -q '@TOWNSCOPE_[A-Z]*@' "$build/man/$page.1" && bad "$page.1 keeps a placeholder"
  grep -n -F "$version" "$source/man/$page.1" && bad "man/$page.1 writes the version itself"
done

# The changelog's first entry read: its version and its day, whatever the
# day's digits; a first line or sign-off that is not Debian's is refused.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
while IFS='#' read -r first signoff want; do
  [ -z "$first" ] && continue
  printf '%s\n\n  * A change.\n\n%s\n\nolder (0.9.0) unstable; urgency=low\n\n -- A <a@b.c>  Mon, 01 Jan 2024 00:00:00 +0000\n' \
    "$first" "$signoff" > "$scratch/changelog"
  got=$(cmake -DCHANGELOG="$scratch/changelog" -P "$source/cmake/Release.cmake" 2>&1 >/dev/null)
  [ $? -eq 0 ] || got="refused"
  [ "$got" = "$want" ] || bad "'$first' / '$signoff' reads as '${got//$'\n'/ }', not '$want'"
done <<'CASES'
townscope (1.2.0) unstable; urgency=medium# -- T <t@t.org>  Fri, 25 Dec 2026 10:00:00 +0000#1.2.0 2026-12-25
townscope (2.0.11) unstable; urgency=low# -- T <t@t.org>  Sat, 2 Jan 2027 23:59:59 -0800#2.0.11 2027-01-02
townscope (0.1.0) unstable; urgency=low# -- T <t@t.org>  Mon, 05 Jul 2027 00:00:00 +0200#0.1.0 2027-07-05
townscope (1.2) unstable; urgency=low# -- T <t@t.org>  Fri, 25 Dec 2026 10:00:00 +0000#refused
townscope (1.2.0) unstable; urgency=low# -- T <t@t.org>  Fri, 25 Dek 2026 10:00:00 +0000#refused
townscope (1.2.0) unstable; urgency=low# -- T <t@t.org> 25 Dec 2026#refused
CASES
[ $status -eq 0 ] && echo "version checks passed: $version of $date"
exit $status
