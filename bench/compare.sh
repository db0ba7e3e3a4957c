#!/usr/bin/env bash
# Whole processes side by side on the same files, warm cache: tws-find's partial
# search against grep's count over the same bytes, and tws-find's peak memory.
# usage: bench/compare.sh BUILD_DIR DATA_DIR [TEXT]
set -euo pipefail
build=$1
data=$2
text=${3:-ville}
runs=7

median_ms() {  # command... : median wall time of $runs runs, in ms
  local times=()
  for _ in $(seq $runs); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{printf "%.1f", $1 / 1000}'
}

cat "$data"/TWS.* >/dev/null  # warm the cache
bytes=$(cat "$data"/TWS.* | wc -c)
grep_ms=$(median_ms env LC_ALL=C grep -a -c -i "$text" "$data"/TWS.*)
find_ms=$(median_ms "$build/tws-find" -d "$data" city-partial "$text")
exact_ms=$(median_ms "$build/tws-find" -d "$data" city SPRINGFIELD)
peak_kb=$(/usr/bin/time -f %M "$build/tws-find" -d "$data" city-partial "$text" 2>&1 >/dev/null | tail -1)
lines=$("$build/tws-find" -d "$data" city-partial "$text" | wc -l)
echo "data: $data, $bytes bytes in $(ls "$data"/TWS.* | wc -l) files"
echo "grep -a -c -i $text:            $grep_ms ms"
echo "tws-find city-partial $text:    $find_ms ms ($lines lines)"
echo "tws-find city SPRINGFIELD:      $exact_ms ms"
echo "ratio partial / grep:           $(awk -v a="$find_ms" -v b="$grep_ms" 'BEGIN{printf "%.2f", a / b}')"
echo "tws-find peak memory:           $peak_kb KB"
