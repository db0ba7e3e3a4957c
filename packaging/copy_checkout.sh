#!/usr/bin/env bash
# copy_checkout.sh SOURCE DESTINATION: copies what a clone of SOURCE holds
# (the files git tracks or would add, uncommitted changes included), without
# the builds; outside git, everything but the build folders.
set -eu
source=$1
destination=$2
mkdir -p "$destination"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     xargs -0 cp --parents -t "$destination")
else
  (cd "$source" && tar cf - --exclude='./build' --exclude='./build-*' --exclude='./obj-*' --exclude='./debian/townscope' .) |
    (cd "$destination" && tar xf -)
fi
