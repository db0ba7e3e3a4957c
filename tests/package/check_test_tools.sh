#!/usr/bin/env bash
# Every program the tests need, or skip a test without, is named by its
# Debian package in the three places a builder looks: debian/control's
# Build-Depends (marked <!nocheck>, so that a package build that runs the
# tests skips none), the README's apt-get install lines and the Makefile's
# list of the tests' packages. The tools are read from the tests themselves
# (command -v, Have, NEED), so a new one cannot go unnamed.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "check_test_tools: $*" >&2; status=1; }

# The package each tool comes in; the ones no test names by a command:
# GoogleTest, man (the man pages' test) and bash-completion (a file).
declare -A package=(
  [xmllint]=libxml2-utils [ogrinfo]=gdal-bin [rsvg-convert]=librsvg2-bin [strace]=strace
  [tmux]=tmux [zsh]=zsh [fish]=fish [man]=man-db
)
packages="libgtest-dev bash-completion"

# The package tests of make test-package (lintian, dpkg-deb) are not the suite's.
tools=$(cd "$source/tests" &&
  grep -rhoE --exclude=check_package.sh --exclude=check_reproducible.sh --exclude=check_test_tools.sh \
       'command -v [a-z0-9+-]+|(Have|NEED)\("[a-z0-9+-]+"\)' . |
  sed -E 's/^command -v //; s/^(Have|NEED)\("([^"]+)"\)$/\2/' | sort -u)
[ -n "$tools" ] || fail "found no tool in the tests (the search is broken)"
for tool in $tools man; do
  if [ -z "${package[$tool]:-}" ]; then
    fail "the tests use $tool, which the table of this check lacks"
    continue
  fi
  packages+=" ${package[$tool]}"
  # Where the tool is installed, the table must name its real package.
  if path=$(command -v "$tool" 2>/dev/null) && owner=$(dpkg -S "$path" 2>/dev/null); then
    [ "${owner%%:*}" = "${package[$tool]}" ] || fail "$tool comes in ${owner%%:*}, not ${package[$tool]}"
  fi
done

build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$source/debian/control")
readme_installs=$(grep -E 'apt-get install' "$source/README.md")
makefile_list=$(sed -n 's/^TEST_PACKAGES *:= *//p' "$source/Makefile")
for p in $packages; do
  echo "$build_depends" | grep -qE "^ *(Build-Depends: *)?$p <!nocheck>,?$" ||
    fail "debian/control's Build-Depends lacks '$p <!nocheck>'"
  echo "$readme_installs" | grep -qE "(^| )$p( |$)" || fail "the README's apt-get install lines lack $p"
  echo " $makefile_list " | grep -qF " $p " || fail "the Makefile's TEST_PACKAGES lacks $p"
done
exit $status
