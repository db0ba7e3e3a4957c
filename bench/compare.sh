#!/usr/bin/env bash
# Whole processes side by side on the same files, warm cache, median of the
# runs: each search of tws-find against its peer (grep and ripgrep counting,
# ripgrep printing its matches to a pipe) and the cat floor, with peak memory.
# usage: bench/compare.sh BUILD_DIR DATA_DIR [RARE_TEXT]
set -euo pipefail
build=$1
data=$2
rare=${3:-qqxqq}
runs=${RUNS:-7}
find=$build/tws-find

median_ms() {  # command... : median wall time of $runs runs, in ms
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{printf "%.1f", $1 / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
peak_kb() { { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1; }

files=("$data"/TWS.??)
cat "${files[@]}" >/dev/null  # warm the cache
bytes=$(cat "${files[@]}" | wc -c)
cores=$(nproc)
have_rg=0; command -v rg >/dev/null 2>&1 && have_rg=1

cat_ms=$(median_ms cat "${files[@]}")
grep_ms=$(median_ms env LC_ALL=C grep -a -c -i "$rare" "${files[@]}")
echo "data: $data, $bytes bytes in ${#files[@]} files; $cores cores; cat floor $cat_ms ms"
echo
echo "| search | tws-find -j 1 | tws-find -j $cores | peer | peer time | ratio (-j 1 / -j $cores) | peak memory |"
echo "|---|---|---|---|---|---|---|"
row() {  # label peer-label peer-ms args...
  local label=$1 peer=$2 peer_ms=$3; shift 3
  local one many mem
  one=$(median_ms "$find" -d "$data" -j 1 "$@")
  many=$(median_ms "$find" -d "$data" -j "$cores" "$@")
  mem=$(peak_kb "$find" -d "$data" -j "$cores" "$@")
  echo "| $label | $one ms | $many ms | $peer | $peer_ms ms | $(ratio "$one" "$peer_ms") / $(ratio "$many" "$peer_ms") | $mem KB |"
}
row "city-partial $rare (full scan)" "grep -a -c -i (C)" "$grep_ms" city-partial "$rare"
if [ $have_rg = 1 ]; then
  rg_ms=$(median_ms rg -a -c -i "$rare" "${files[@]}")
  rg1_ms=$(median_ms rg -j1 -a -c -i "$rare" "${files[@]}")
  row "city-partial $rare (full scan)" "rg -a -c -i (-j1: $rg1_ms ms)" "$rg_ms" city-partial "$rare"
  row "county-cities $rare (full scan)" "rg -a -c -i" "$rg_ms" county-cities "$rare"
  print_rg=$(median_ms sh -c "rg -a -o -i qu ${files[*]} | cat")
  lines=$("$find" -d "$data" city-partial qu | wc -l)
  one=$(median_ms sh -c "$find -d $data -j 1 city-partial qu | cat")
  many=$(median_ms sh -c "$find -d $data city-partial qu | cat")
  echo "| city-partial qu to a pipe ($lines lines) | $one ms | $many ms | rg -a -o -i qu | $print_rg ms | $(ratio "$one" "$print_rg") / $(ratio "$many" "$print_rg") | $(peak_kb "$find" -d "$data" city-partial qu) KB |"
else
  echo "(ripgrep is not installed: sudo apt-get install -y ripgrep)"
fi
abbe=$(median_ms "$find" -d "$data" city abbeville)
row "city yorktown (late initial)" "city abbeville" "$abbe" city yorktown
row "city-sounds smith" "city abbeville" "$abbe" city-sounds smith
row "county jefferson" "cat floor" "$cat_ms" county jefferson
row "near 400215 1051809 50" "cat floor" "$cat_ms" near 400215 1051809 50
# A family tree's places in one pass: 2,000 distinct places of the files
# ("Name, County, ST", taken evenly across the states) resolved, against one
# full scan; the goal is at most three times the scan.
places=$(mktemp)
all=$(mktemp)
"$find" -d "$data" --format csv city-partial a | tail -n +2 | grep -v '"' > "$all" || true
stride=$(( $(wc -l < "$all") / 2000 + 1 ))
awk -F, -v s="$stride" 'NR % s == 0 && n < 2000 { print $2 ", " $3 ", " $1; n++ }' "$all" | sort -u > "$places"
count=$(wc -l < "$places")
scan=$(median_ms "$find" -d "$data" city-partial "$rare")
one=$(median_ms "$find" -d "$data" -j 1 resolve "$places")
many=$(median_ms "$find" -d "$data" -j "$cores" resolve "$places")
echo "| resolve $count distinct places | $one ms | $many ms | city-partial $rare (full scan, -j $cores) | $scan ms | $(ratio "$one" "$scan") / $(ratio "$many" "$scan") | $(peak_kb "$find" -d "$data" resolve "$places") KB |"
rm -f "$places" "$all"
