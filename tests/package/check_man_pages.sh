#!/usr/bin/env bash
# Each man page, as the build makes it (version and date filled in), renders
# without a warning from man(1) and groff.
set -u
pages=${1:-build/man}
status=0
for page in "$pages"/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
done
exit $status
