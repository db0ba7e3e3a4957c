#!/usr/bin/env bash
# The bundled sample's names as people write them: a possessive is "'s"
# ("Lincoln's New Salem"), never the "'S" a word-by-word capitalising makes.
# O'Brien and d'Alene, a capital after the apostrophe that begins a name,
# are no possessive.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for file in "$source/data/us-places.txt" "$source/data/us-dc-territories.txt"; do
  bad=$(awk -F'|' 'NR > 1 && $2 ~ /[a-z]'"'"'S([^A-Za-z]|$)/ {print FILENAME ":" NR ": " $2}' "$file")
  if [ -n "$bad" ]; then
    echo "a possessive written 's as 'S:"
    echo "$bad"
    status=1
  fi
done
exit $status
