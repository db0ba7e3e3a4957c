#!/usr/bin/env bash
# Whole processes side by side on the same places, warm cache, paired runs by
# hyperfine (median and range of RUNS runs): each search of tws-find against a
# peer doing the same work, with the bytes each prints, and tws-find's peak
# memory at its default thread count.
#
# The peers:
#  - ripgrep and grep counting (-c) over the state files themselves: the same
#    bytes read; tws-find has no count mode, so it prints its lines to
#    /dev/null (for a rare key there are none to print);
#  - ripgrep printing whole matching lines over a text of the same places,
#    one a line as tws-find prints them (the state files have no line ends),
#    both to a pipe; ripgrep matches the county and state too, so the bytes
#    printed are shown;
#  - sqlite3 with an FTS5 trigram table of the same names, built once per
#    data directory: count(*) of a MATCH, and the matching names printed.
# usage: bench/compare.sh BUILD_DIR DATA_DIR [RARE_KEY]
set -euo pipefail
build=$1
data=$2
rare=${3:-qzx}
runs=${RUNS:-10}
find=$build/tws-find
cores=$(nproc)
files=("$data"/TWS.??)
have() { command -v "$1" >/dev/null 2>&1; }
have hyperfine || { echo "compare.sh needs hyperfine: sudo apt-get install -y hyperfine"; exit 1; }

# The same places as text, for the peers: made again when the state files change.
cache=$build/bench-cache/$(cd "$data" && pwd | cksum | cut -d' ' -f1)
mkdir -p "$cache"
if [ ! -f "$cache/.made" ] || [ -n "$(find "${files[@]}" -newer "$cache/.made" | head -1)" ]; then
  "$build/bench/tws-names" --lines "$data" >"$cache/places.txt" 2>/dev/null
  "$build/bench/tws-names" "$data" >"$cache/names.txt" 2>/dev/null
  rm -f "$cache/names.db"
  if have sqlite3; then
    sqlite3 "$cache/names.db" <<EOF
CREATE VIRTUAL TABLE names USING fts5(name, tokenize='trigram');
.mode ascii
.separator "\037" "\n"
.import $cache/names.txt names
EOF
  fi
  touch "$cache/.made"
fi
places=$cache/places.txt
db=$cache/names.db

# Median and range in ms of one command line (run by a shell when it has a
# pipe), measured once and remembered: call timed outside $(...) first.
declare -A measured
timed() {
  local cmd=$1
  if [ -z "${measured[$cmd]:-}" ]; then
    local json shell=(-N)
    json=$(mktemp)
    case $cmd in *'|'*) shell=() ;; esac
    hyperfine "${shell[@]}" -i --style none --warmup 2 --runs "$runs" --export-json "$json" \
      "$cmd" >/dev/null 2>&1
    measured[$cmd]=$(jq -r '.results[0] | "\(.median * 1000) \(.min * 1000) \(.max * 1000)"' "$json")
    rm -f "$json"
  fi
}
cell() { timed "$1"; echo "${measured[$1]}" | awk '{printf "%.1f ms (%.1f-%.1f)", $1, $2, $3}'; }
median() { timed "$1"; echo "${measured[$1]}" | awk '{print $1}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
out_bytes() { sh -c "$1" 2>/dev/null | wc -c; }
peak_kb() { { /usr/bin/time -f %M sh -c "exec $1" 2>&1 >/dev/null || true; } | tail -1; }

fs="${files[*]}"
bytes=$(cat "${files[@]}" | wc -c)
cat "${files[@]}" "$places" >/dev/null
places_count=$(wc -l <"$places")
echo "data: $data, $places_count places, $bytes bytes in ${#files[@]} state files" \
  "($(wc -c <"$places") bytes as text); $cores cores; $runs runs each"
timed "cat $fs"
echo "floor: cat of the state files $(cell "cat $fs")"
echo
echo "| search | tws-find -j 1 | tws-find -j $cores (default) | peer: what it does | peer | tws-find / peer | bytes printed (tws-find / peer) | tws-find peak memory |"
echo "|---|---|---|---|---|---|---|---|"

# row LABEL FIND_ARGS SINK PEER_LABEL PEER_COMMAND [1]
# SINK is "null" (output to /dev/null) or "pipe" (through cat); with 1 the
# ratio is of tws-find -j 1 (a one-thread peer), else of the default -j.
row() {
  local label=$1 args=$2 sink=$3 peer=$4 peer_cmd=$5 threads=${6:-} one many
  if [ "$sink" = pipe ]; then
    one="$find -d $data -j 1 $args | cat"
    many="$find -d $data $args | cat"
  else
    one="$find -d $data -j 1 $args"
    many="$find -d $data $args"
  fi
  timed "$one"
  timed "$many"
  timed "$peer_cmd"
  local mine=$many ratio_label=""
  [ "$threads" = 1 ] && mine=$one ratio_label=" (-j 1)"
  echo "| $label | $(cell "$one") | $(cell "$many") | $peer | $(cell "$peer_cmd") |" \
    "$(ratio "$(median "$mine")" "$(median "$peer_cmd")")$ratio_label |" \
    "$(out_bytes "$find -d $data $args") / $(out_bytes "$peer_cmd") |" \
    "$(peak_kb "$find -d $data $args") KB |"
}

if have rg; then
  row "city-partial $rare (rare key)" "city-partial $rare" null \
    "rg -a -c -i $rare over the state files (counts)" "rg -a -c -i $rare $fs"
  row "city-partial $rare, one thread against one" "city-partial $rare" null \
    "rg -j1 -a -c -i $rare over the state files" "rg -j1 -a -c -i $rare $fs" 1
fi
row "city-partial $rare (rare key)" "city-partial $rare" null \
  "LC_ALL=C grep -a -c -i $rare over the state files" "env LC_ALL=C grep -a -c -i $rare $fs"
if have sqlite3; then
  row "city-partial $rare (rare key)" "city-partial $rare" null \
    "sqlite3: FTS5 trigram count(*) of MATCH '$rare'" \
    "sqlite3 $db \"SELECT count(*) FROM names WHERE names MATCH '$rare'\""
fi
if have rg; then
  row "county-cities $rare (rare key)" "county-cities $rare" null \
    "rg -a -c -i $rare over the state files" "rg -a -c -i $rare $fs"
  for key in ville qu; do
    row "city-partial $key to a pipe" "city-partial $key" pipe \
      "rg -i $key over the places as text, whole lines to a pipe" "rg -i $key $places | cat"
  done
  row "city-partial qu, one thread against one" "city-partial qu" pipe \
    "rg -j1 -i qu over the places as text" "rg -j1 -i qu $places | cat" 1
fi
if have sqlite3; then
  row "city-partial ville to a pipe" "city-partial ville" pipe \
    "sqlite3: FTS5 trigram MATCH 'ville', the names to a pipe" \
    "sqlite3 $db \"SELECT name FROM names WHERE names MATCH 'ville'\" | cat"
fi
abbe="$find -d $data city abbeville"
row "city yorktown (late initial)" "city yorktown" null "tws-find city abbeville" "$abbe"
row "city-sounds smith" "city-sounds smith" null "tws-find city abbeville" "$abbe"
row "county jefferson" "county jefferson" null "cat of the state files" "cat $fs"
row "near 400215 1051809 50" "near 400215 1051809 50" null "cat of the state files" "cat $fs"

# A family tree's places in one pass: 2,000 distinct places of the files
# ("Name, County, ST", taken evenly across the states) resolved, against one
# full scan; the goal is at most three times the scan.
list=$cache/resolve.txt
if [ ! -s "$list" ] || [ "$places" -nt "$list" ]; then
  all=$(mktemp)
  "$find" -d "$data" --format csv city-partial a | tail -n +2 | grep -v '"' >"$all" || true
  stride=$(($(wc -l <"$all") / 2000 + 1))
  awk -F, -v s="$stride" 'NR % s == 0 && n < 2000 { print $2 ", " $3 ", " $1; n++ }' "$all" |
    sort -u >"$list"
  rm -f "$all"
fi
row "resolve $(wc -l <"$list") distinct places" "resolve $list" null \
  "tws-find city-partial $rare (one full scan)" "$find -d $data city-partial $rare"
