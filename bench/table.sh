#!/usr/bin/env bash
# The lookups of tws-find side by side with what a user would pick instead,
# on one data directory, each row against the best of its peers measured in
# the same run (hyperfine medians of RUNS runs, warm cache):
#
#  - sqlite3 with a B-tree index on the folded names, on each place's classic
#    and National Archives codes and on its Daitch-Mokotoff codes (a table of
#    code and place, as a place has one code or more), an FTS5 trigram table of
#    the names, an R*Tree of the positions, and a table of a tree's places
#    joined on the folded name, the county and the state;
#  - ripgrep over the state files, and over a text of the places for printing.
#
# For each row: tws-find at -j 1 and at its default (every usable core), the
# best peer, the ratio of the default to the peer, the goal and whether it is
# met, tws-find's peak memory (GNU time) and the bytes each side reads (rchar
# of /proc/PID/io: what read and pread returned, page cache or not; a file
# read through mmap does not count, which is why ripgrep runs with --no-mmap).
# A peer that is not installed leaves its rows out with a note.
#
# usage: bench/table.sh BUILD_DIR DATA_DIR TITLE [TABLE_FILE]
# The section is printed and, with TABLE_FILE, appended to it.
set -uo pipefail
build=$1
data=$2
title=$3
table=${4:-/dev/null}
runs=${RUNS:-10}
find=$build/tws-find
cores=$(nproc)
files=("$data"/TWS.??)
have() { command -v "$1" >/dev/null 2>&1; }
notes=()
have hyperfine || { echo "note: hyperfine is not installed: no table for $title (sudo apt-get install -y hyperfine)" | tee -a "$table"; exit 0; }
have sqlite3 || notes+=("sqlite3 is not installed: its peers are left out (sudo apt-get install -y sqlite3)")
have rg || notes+=("ripgrep is not installed: its peers are left out (sudo apt-get install -y ripgrep)")
[ -x /usr/bin/time ] || notes+=("GNU time is not installed: no peak memory (sudo apt-get install -y time)")
[ -r /proc/self/io ] || notes+=("/proc/PID/io cannot be read here: no bytes read")

# The peers' copies of the places, made once per data directory.
cache=$build/bench-cache/$(cd "$data" && pwd | cksum | cut -d' ' -f1)
mkdir -p "$cache"
db=$cache/peers.db
places=$cache/places.txt
list=$cache/tree-places.txt
# Made again when the state files' bytes change (a set written again by a
# newer program may hold the same bytes).
sum=$(cat "${files[@]}" | cksum)
if [ "$(cat "$cache/.peers-made" 2>/dev/null)" != "$sum" ]; then
  echo "making the peers' copies of $data in $cache ..." >&2
  rm -f "$db" "$places" "$list"
  # The text takes about 4 times the state files' bytes, the database 14
  # times; 5 GB are left to the others on the disk.
  state_kb=$(($(cat "${files[@]}" | wc -c) / 1024))
  free_kb=$(df -Pk "$cache" | awk 'NR == 2 { print $4 }')
  room_for() { [ $((free_kb - 5 * 1048576)) -gt $(($1 * state_kb)) ]; }
  if ! room_for 4; then
    echo "- note: $title left out: its peers' copies need about $((4 * state_kb / 1048576 + 1)) GB of disk, $((free_kb / 1048576)) GB are free" | tee -a "$table"
    exit 0
  fi
  "$build/bench/tws-names" --lines "$data" >"$places" 2>/dev/null
  if have sqlite3 && ! room_for 18; then
    notes+=("sqlite's peers left out: they need about $((14 * state_kb / 1048576 + 1)) GB of disk, $((free_kb / 1048576)) GB were free")
  elif have sqlite3; then
    names="$build/bench/tws-names --codes $data"
    sqlite3 "$db" >/dev/null <<EOF
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE places(st TEXT, name TEXT, county TEXT, lat REAL, lon REAL, folded TEXT, sdx TEXT, nara TEXT);
CREATE TABLE dm(code TEXT, place INTEGER);
.mode ascii
.separator "\037" "\n"
.import "|$names /dev/stdout /dev/null 2>/dev/null" places
.import "|$names /dev/null /dev/stdout 2>/dev/null" dm
CREATE INDEX places_folded ON places(folded);
CREATE INDEX places_sdx ON places(sdx);
CREATE INDEX places_nara ON places(nara);
CREATE INDEX dm_code ON dm(code, place);
CREATE VIRTUAL TABLE names USING fts5(name, tokenize='trigram');
INSERT INTO names(rowid, name) SELECT rowid, name FROM places;
CREATE VIRTUAL TABLE geo USING rtree(id, minLat, maxLat, minLon, maxLon);
INSERT INTO geo SELECT rowid, lat, lat, lon, lon FROM places;
-- A family tree's 2,000 distinct places, taken evenly across the states:
-- names a place text can carry whole (printable ASCII, no comma).
CREATE TABLE tree AS SELECT DISTINCT name, county, st, folded FROM places
  WHERE rowid % ((SELECT count(*) FROM places) / 2100) = 0
    AND name NOT GLOB '*[^ -~]*' AND county NOT GLOB '*[^ -~]*'
    AND name NOT LIKE '%,%' AND county NOT LIKE '%,%' AND county <> ''
  LIMIT 2000;
ANALYZE;
EOF
    sqlite3 "$db" "SELECT name || ', ' || county || ', ' || st FROM tree" >"$list"
  fi
  echo "$sum" >"$cache/.peers-made"
fi
if [ ! -s "$list" ]; then
  # No sqlite: the tree's places taken from the text of the places.
  awk -v s="$(($(wc -l <"$places") / 2100 + 1))" \
    'NR % s == 0 && n < 2000 && $0 !~ /[^ -~]/ { name = substr($0, 4, 30); county = substr($0, 35, 29);
       sub(/ +$/, "", name); sub(/ +$/, "", county);
       if (county != "" && name !~ /,/ && county !~ /,/) { print name ", " county ", " substr($0, 1, 2); n++ } }' \
    "$places" | sort -u >"$list"
fi
# PREPARE_ONLY=1: the copies made, nothing measured.
[ "${PREPARE_ONLY:-}" = 1 ] && exit 0
cat "${files[@]}" "$places" >/dev/null

# hyperfine's median, min and max in ms (the last fields of its CSV row: the
# command before them may hold commas) of a command line (through a shell
# when it has a pipe), measured once and remembered: call timed outside
# $(...) first, or the figure is measured again in the subshell and forgotten.
declare -A measured
timed() {
  local cmd=$1
  if [ -z "${measured[$cmd]:-}" ]; then
    local csv shell=(-N)
    csv=$(mktemp)
    case $cmd in *'|'*) shell=() ;; esac
    if hyperfine "${shell[@]}" -i --style none --warmup 2 --runs "$runs" --export-csv "$csv" \
      "$cmd" >/dev/null 2>&1; then
      measured[$cmd]=$(awk -F, 'NR == 2 { printf "%.3f %.3f %.3f", $(NF - 4) * 1000, $(NF - 1) * 1000, $NF * 1000 }' "$csv")
    else
      measured[$cmd]="nan nan nan"
    fi
    rm -f "$csv"
  fi
}
median() { timed "$1"; echo "${measured[$1]}" | awk '{print $1}'; }
cell() { timed "$1"; echo "${measured[$1]}" | awk '{printf "%.1f ms (%.1f-%.1f)", $1, $2, $3}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
peak_kb() {
  [ -x /usr/bin/time ] || { echo "-"; return; }
  { /usr/bin/time -f %M sh -c "exec $1" 2>&1 >/dev/null || true; } | tail -1
}
# The bytes a command line reads: the rchar its process (and its threads and
# children) adds to a shell's own when the shell reaps it, less that of true.
rchar() {
  [ -r /proc/self/io ] || { echo 0; return; }
  bash -c 'r() { while read -r k v; do [ "$k" = rchar: ] && echo "$v"; done </proc/$$/io; }
           b=$(r); '"$1"' >/dev/null 2>&1; a=$(r); echo $((a - b))'
}
base_rchar=$(rchar true)
read_bytes() {
  [ -r /proc/self/io ] || { echo "-"; return; }
  local n
  n=$(($(rchar "$1") - base_rchar))
  awk -v n="$n" 'BEGIN { if (n >= 1048576) printf "%.1f MB", n / 1048576;
                         else if (n >= 1024) printf "%.0f KB", n / 1024; else printf "%d B", n }'
}
# The places tws-find prints, or the rows a peer does.
lines_of() { sh -c "$1" 2>/dev/null | wc -l; }

fs="${files[*]}"
count=$(wc -l <"$places")
{
  echo
  echo "### $title"
  echo
  echo "$data: $count places, $(cat "${files[@]}" | wc -c) bytes in ${#files[@]} state files," \
    "$(du -cb "$data"/TWS.??.* 2>/dev/null | tail -1 | cut -f1) bytes of side files; $cores cores," \
    "load $(cut -d' ' -f1-3 /proc/loadavg) at the start; $runs runs each."
  echo
  echo "| search | tws-find -j 1 | tws-find, all $cores cores | best peer | peer | tws-find / peer | goal | result | tws-find peak memory | bytes read (tws-find / peer) |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
} | tee -a "$table"

others=()
# row LABEL FIND_ARGS SINK GOAL PEER_LABEL PEER_CMD [PEER_LABEL PEER_CMD]...
# SINK: null (to /dev/null) or pipe (through cat, as are the peers of a pipe
# row). GOAL: 2x (within twice the best peer), ahead (faster than it) or
# resolve (within three times the first peer, one full scan, and twice the
# second, the sqlite join). The ratio is of tws-find's default -j.
row() {
  local label=$1 args=$2 sink=$3 goal=$4
  shift 4
  local one="$find -d $data -j 1 $args" many="$find -d $data $args" bare="$find -d $data $args"
  if [ "$sink" = pipe ]; then one+=" | cat"; many+=" | cat"; fi
  local best="" best_label="" peer_labels=() peer_cmds=()
  while [ $# -ge 2 ]; do
    if [ -n "$2" ]; then peer_labels+=("$1"); peer_cmds+=("$2"); fi
    shift 2
  done
  [ ${#peer_cmds[@]} -gt 0 ] || { notes+=("$label: no peer installed, row left out"); return; }
  timed "$one"
  timed "$many"
  local i m bm=""
  for i in "${!peer_cmds[@]}"; do
    timed "${peer_cmds[$i]}"
    m=$(median "${peer_cmds[$i]}")
    [ "$goal" = resolve ] && [ "$i" -gt 0 ] && continue
    if [ -z "$bm" ] || awk -v a="$m" -v b="$bm" 'BEGIN { exit !(a < b) }'; then
      bm=$m best=${peer_cmds[$i]} best_label=${peer_labels[$i]}
    fi
  done
  local mine r shorts=() goal_text kb
  mine=$(median "$many")
  r=$(ratio "$mine" "$bm")
  case $goal in
    2x) goal_text="at most 2"
        awk -v r="$r" 'BEGIN { exit !(r <= 2) }' || shorts+=("${r} times the peer") ;;
    ahead) goal_text="under 1"
        awk -v r="$r" 'BEGIN { exit !(r < 1) }' || shorts+=("${r} times the peer") ;;
    resolve)
      local jr
      goal_text="at most 3 (scan)"
      awk -v r="$r" 'BEGIN { exit !(r <= 3) }' || shorts+=("${r} times the scan")
      if [ -n "${peer_cmds[1]:-}" ]; then
        jr=$(ratio "$mine" "$(median "${peer_cmds[1]}")")
        r="$r; $jr (join)"
        goal_text="at most 3 (scan), 2 (join)"
        awk -v r="$jr" 'BEGIN { exit !(r <= 2) }' || shorts+=("${jr} times the sqlite join")
      fi ;;
  esac
  # No search slower with every core than with one (10% allowed for noise).
  awk -v a="$mine" -v b="$(median "$one")" 'BEGIN { exit !(a <= 1.1 * b) }' ||
    shorts+=("all cores $(ratio "$mine" "$(median "$one")") times -j 1")
  kb=$(peak_kb "$bare")
  if [ "$goal" = resolve ]; then
    [ "$kb" = - ] || [ "$kb" -lt 65536 ] || shorts+=("${kb} KB, not under 64 MB")
  else
    [ "$kb" = - ] || [ "$kb" -lt 8192 ] || shorts+=("${kb} KB, not under 8 MB")
  fi
  local result="pass"
  if [ ${#shorts[@]} -gt 0 ]; then
    local joined
    joined=$(IFS=';'; echo "${shorts[*]}")
    result="short: ${joined//;/; }"
  fi
  local peer_read=${best%% | cat}
  echo "| $label | $(cell "$one") | $(cell "$many") | $best_label | $(cell "$best") | $r | $goal_text |" \
    "$result | $kb KB | $(read_bytes "$bare") / $(read_bytes "$peer_read") |" | tee -a "$table"
  for i in "${!peer_cmds[@]}"; do
    [ "${peer_cmds[$i]}" = "$best" ] && continue
    others+=("$label: ${peer_labels[$i]} $(cell "${peer_cmds[$i]}")")
  done
  others+=("$label: lines printed, tws-find $(lines_of "$bare"), $best_label $(lines_of "$best")")
}

sq() { have sqlite3 && [ -s "$db" ] && printf '%s' "sqlite3 $db \"$1\""; }
rgc() { have rg && printf '%s' "rg --no-mmap $1"; }
# A peer's command line to a pipe, as tws-find's of a pipe row; none stays none.
piped() { [ -n "$1" ] && printf '%s | cat' "$1"; }
cols="st, name, county, lat, lon"
code() { "$find" --soundex "$1" code "$2" | cut -f2 | tr ' ,' '\n\n' | grep . | sed "s/.*/'&'/" | paste -sd, -; }

row "city smith" "city smith" null 2x \
  "sqlite3: B-tree index on the folded names" "$(sq "SELECT $cols FROM places WHERE folded = 'SMITH'")"
row "city zzyzx (nothing found: the near misses)" "city zzyzx" null 2x \
  "sqlite3: B-tree index on the folded names" "$(sq "SELECT $cols FROM places WHERE folded = 'ZZYZX'")"
row "city-sounds smith (classic)" "city-sounds smith" null 2x \
  "sqlite3: B-tree index on the classic codes" "$(sq "SELECT $cols FROM places WHERE sdx IN ($(code classic smith))")"
row "--soundex nara city-sounds smith" "--soundex nara city-sounds smith" null 2x \
  "sqlite3: B-tree index on the NARA codes" "$(sq "SELECT $cols FROM places WHERE nara IN ($(code nara smith))")"
row "--soundex dm city-sounds smith" "--soundex dm city-sounds smith" null 2x \
  "sqlite3: B-tree index on the Daitch-Mokotoff codes" \
  "$(sq "SELECT $cols FROM places WHERE rowid IN (SELECT place FROM dm WHERE code IN ($(code dm smith)))")"
row "city-partial qzx (nothing to print)" "city-partial qzx" null 2x \
  "sqlite3: FTS5 trigram count(*) of MATCH 'qzx'" "$(sq "SELECT count(*) FROM names WHERE names MATCH 'qzx'")" \
  "rg -a -c -i qzx over the state files" "$(rgc "-a -c -i qzx $fs")"
# The ten places nearest 40 N 76 W: the R*Tree's box about the point, of a
# twentieth of a degree at the national size and smaller as the places grow
# denser (it holds about 160 places at every size, their ten nearest well
# inside it), nearest first.
box=$(awk -v n="$count" 'BEGIN { d = 0.05 / sqrt(n / 2300000); e = d / cos(40 * 3.14159265 / 180);
  printf "g.maxLat >= %.5f AND g.minLat <= %.5f AND g.maxLon >= %.5f AND g.minLon <= %.5f", 40 - d, 40 + d, -76 - e, -76 + e }')
row "nearest 4000 7600 10" "nearest 4000 7600 10" null 2x \
  "sqlite3: R*Tree box, ten nearest" \
  "$(sq "SELECT p.st, p.name, p.county, p.lat, p.lon FROM geo g JOIN places p ON p.rowid = g.id WHERE $box ORDER BY (p.lat - 40) * (p.lat - 40) + (p.lon + 76) * (p.lon + 76) * 0.587 LIMIT 10")"
# Every place within 50 miles of 40 02 15 N 105 18 09 W: the R*Tree's box,
# then the distance (flat, 69.05 miles a degree).
row "near 400215 1051809 50 to a pipe" "near 400215 1051809 50" pipe ahead \
  "sqlite3: R*Tree box and distance, to a pipe" \
  "$(piped "$(sq "SELECT p.st, p.name, p.county, p.lat, p.lon FROM geo g JOIN places p ON p.rowid = g.id WHERE g.maxLat >= 39.3134 AND g.minLat <= 40.7616 AND g.maxLon >= -106.2487 AND g.minLon <= -104.3563 AND ((p.lat - 40.0375) * (p.lat - 40.0375) + (p.lon + 105.3025) * (p.lon + 105.3025) * 0.5856) * 4768.0 <= 2500")")"
row "city-partial ville to a pipe" "city-partial ville" pipe ahead \
  "rg -i ville over the places as text, to a pipe" "$(piped "$(rgc "-i ville $places")")" \
  "sqlite3: FTS5 trigram MATCH 'ville', to a pipe" "$(piped "$(sq "SELECT name FROM names WHERE names MATCH 'ville'")")"
# The goal of resolve is against one full scan of the state files (ripgrep
# counting a rare key in them, or cat where there is no ripgrep: tws-find's
# own partial search of a rare key reads its index now, not the files) and
# the sqlite join of the same places.
if have rg; then
  scan_label="rg -a -c -i qzx over the state files (one full scan)" scan="rg --no-mmap -a -c -i qzx $fs"
else
  scan_label="cat of the state files (one full read)" scan="cat $fs"
fi
row "resolve of $(wc -l <"$list") distinct places" "resolve $list" null resolve \
  "$scan_label" "$scan" \
  "sqlite3: the tree's places joined on the folded name, county and state" \
  "$(sq "SELECT t.name, p.st, p.name, p.county, p.lat, p.lon FROM tree t JOIN places p ON p.folded = t.folded AND p.st = t.st AND p.county = t.county")"

{
  echo
  for o in "${others[@]}"; do echo "- $o"; done
  for n in "${notes[@]}"; do echo "- note: $n"; done
} | tee -a "$table"
