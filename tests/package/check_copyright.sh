#!/usr/bin/env bash
# check_copyright.sh [STATE_FILES]: every file of the checkout made from the
# sample's GeoNames places carries CC-BY-4.0 in debian/copyright, and every
# file made from the state outlines carries their ISC licence. Made from the
# places: a file holding a whole row of the sample, or the bytes a state
# file built from it begins with (the fuzz targets' seeds); made from the
# outlines: a file holding one of their rings; both: a picture of the map
# (an SVG with the states' paths, the screen's map). The licence of a file
# is that of the last Files stanza that matches it.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
state_files=${1:-$source/build/share/townscope}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
cd "$source"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files --cached --others --exclude-standard | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done
else
  find . -type f ! -path './build*' ! -path './obj-*' ! -path './debian/townscope/*' ! -path './.git/*' | sed 's|^\./||'
fi | grep -vE '^(data/|debian/)' | sort > "$scratch/files"
# The rows with and without the CR of the sample's line ends.
for f in data/us-places.txt data/us-dc-territories.txt; do tail -n +2 "$f"; echo; done |
  tr -d '\r' | grep . > "$scratch/lines"
{ cat "$scratch/lines"; sed 's/$/\r/' "$scratch/lines"; } > "$scratch/rows"
grep -v '^#' data/state-outlines.txt | grep ' ' > "$scratch/rings"
# The first 24 bytes of each state file, in hex, as od writes a file.
heads=()
for f in "$state_files"/TWS.??; do
  [ -f "$f" ] || continue
  heads+=("$(head -c 24 "$f" | od -An -tx1 -v | tr -d ' \n')")
done
[ ${#heads[@]} -ge 50 ] || { echo "check_copyright: no state files of the sample in $state_files"; exit 1; }

# The licence debian/copyright gives a file: its last matching stanza's.
licence_of() {  # path
  local path=$1 files="" licence="" result="" line pattern
  while IFS= read -r line; do
    case $line in
      Files:*) files=${line#Files:} ;;
      License:*) licence=${line#License: }
        if [ -n "$files" ]; then
          for pattern in $files; do
            # shellcheck disable=SC2053
            if [[ $path == $pattern ]]; then result=$licence; fi
          done
        fi
        files="" ;;
      " "*) [ -z "$files" ] || [ -n "$licence" ] || files+=" $line" ;;
      "") files="" licence="" ;;
    esac
  done < <(set -f; cat debian/copyright)
  echo "$result"
}

# Each kind of file found in one pass over all of them.
list() { xargs -d '\n' -r "$@" < "$scratch/files" || true; }
list grep -IlFxf "$scratch/rows" | sed 's/$/ CC-BY-4.0/' > "$scratch/needs"
list grep -IlFxf "$scratch/rings" | sed 's/$/ ISC/' >> "$scratch/needs"
list grep -IlE '<path id="state-|Map of the results' | grep -E '\.(svg|txt)$' |
  sed 's/$/ ISC CC-BY-4.0/' >> "$scratch/needs" || true
while IFS= read -r f; do
  [ -s "$f" ] || continue
  hex=$(od -An -tx1 -v "$f" | tr -d ' \n')
  for h in "${heads[@]}"; do
    if [[ $hex == *"$h"* ]]; then echo "$f CC-BY-4.0" >> "$scratch/needs"; break; fi
  done
done < <(list grep -IL .)

while read -r f needs; do
  licence=$(set -f; licence_of "$f")
  for n in $needs; do
    [[ " $licence " == *" $n "* ]] ||
      { echo "check_copyright: $f is made from data under $n, but debian/copyright gives it '$licence'"; status=1; }
  done
done < "$scratch/needs"
exit $status
