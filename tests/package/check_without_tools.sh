#!/usr/bin/env bash
# check_without_tools.sh TESTS FILTER: the tests of FILTER use no outside
# tool, so they run and pass where none is installed (an empty PATH): none
# of them is skipped for a tool it does not need.
set -uo pipefail
tests=$1 filter=$2
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
out=$(PATH="$empty" "$tests" --gtest_filter="$filter" 2>&1)
rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "check_without_tools: the tests failed without the tools"; exit 1; }
if echo "$out" | grep -q '^\[  SKIPPED \]'; then
  echo "check_without_tools: skipped without a tool they need not"
  exit 1
fi
echo "$out" | grep -q '^\[  PASSED  \] [1-9]' || { echo "check_without_tools: no test ran"; exit 1; }
