#!/usr/bin/env bash
# make bench after the engine's benchmarks: tws-build's time and memory on the
# national-size text, then bench/table.sh on the national-size sets of each
# size asked for, the whole table written to BUILD/bench-table.md and printed
# at the end.
#
# The 1x set is the one make builds with tws-build from a generated GNIS text
# (BUILD/national); the larger ones are written by tws-generate straight as
# state files with the side files tws-build writes (BUILD/national-N), once,
# and again only when tws-generate or tws-build is newer. A set too large for the free
# disk is left out with a note.
#
# usage: bench/run.sh BUILD SAMPLE "SIZES"   (SIZES: 1 4, or 1 4 16)
set -uo pipefail
build=$1
sample=$2
sizes=$3
table=$build/bench-table.md
have() { command -v "$1" >/dev/null 2>&1; }
# DC and the territories' places (their own text beside the sample) go into
# the sets with the 50's.
also=()
[ -f "$(dirname "$sample")/us-dc-territories.txt" ] && also=(--also "$(dirname "$sample")/us-dc-territories.txt")

{
  echo "## make bench, $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "$(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GB; $(sqlite3 --version 2>/dev/null | cut -d' ' -f1 | sed 's/^/sqlite /')" \
    "$(rg --version 2>/dev/null | head -1) $(hyperfine --version 2>/dev/null)."
} >"$table"

# A set is written again when a program that writes its files is newer than
# it (a new layout of a side file is passed over by the searches).
fresh() { [ "$1/.built" -nt "$build/bench/tws-generate" ] && [ "$1/.built" -nt "$build/tws-build" ]; }
# set_ready N DIR: the set of N times the national size in DIR, written when
# it is missing or stale and the disk has room; false with a note otherwise.
set_ready() {
  local n=$1 dir=$2 need free_kb
  fresh "$dir" && return 0
  rm -rf "$dir"
  # A set takes about 1.3 GB a time the national size with the peers'
  # copies; 5 GB are left to the others on the disk.
  need=$(((n * 1300 + 5120) * 1024))
  free_kb=$(df -Pk "$build" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need" ]; then
    echo "- note: ${n}x left out: it needs about $((need / 1048576)) GB of disk, $((free_kb / 1048576)) GB are free" | tee -a "$table"
    return 1
  fi
  echo "writing the ${n}x set into $dir ..." >&2
  mkdir -p "$dir" || return 1
  if [ "$n" = 1 ]; then
    "$build/bench/tws-generate" --gnis "${also[@]}" "$sample" "$build/national.txt" >/dev/null &&
      "$build/tws-build" -o "$dir" "$build/national.txt" >/dev/null
  else
    "$build/bench/tws-generate" "${also[@]}" "$sample" "$dir" $((n * 2300000)) >/dev/null
  fi || { echo "- note: ${n}x: the set could not be written" | tee -a "$table"; return 1; }
  touch "$dir/.built"
}
set_dir() { if [ "$1" = 1 ]; then echo "$build/national"; else echo "$build/national-$1"; fi; }

# The engine's benchmarks, on the sample and the 1x set.
if set_ready 1 "$build/national" && [ -x "$build/bench/townscope_bench" ]; then
  TOWNSCOPE_SAMPLE_DIR=$build/share/townscope TOWNSCOPE_NATIONAL_DIR=$build/national \
    "$build/bench/townscope_bench"
elif [ ! -x "$build/bench/townscope_bench" ]; then
  echo "note: the engine's benchmarks need Google Benchmark: sudo apt-get install -y libbenchmark-dev, then make clean"
fi

# tws-build of the 1x text with every index, into a scratch directory, and of
# the bundled sample for the memory a build needs whatever its size.
build_row() {
  local text=$1 label=$2 before=$3 out=$build/national-rebuilt places t kb idle
  [ -x /usr/bin/time ] || { echo "- note: GNU time is not installed: no tws-build figures" >>"$table"; return; }
  places=$(($(wc -l <"$text") - 1))
  rm -rf "$out"
  read -r t kb < <({ /usr/bin/time -f '%e %M' "$build/tws-build" -o "$out" "$text" >/dev/null; } 2>&1 | tail -1)
  rm -rf "$out"
  read -r _ idle < <({ /usr/bin/time -f '%e %M' "$build/tws-build" -o "$out" "$sample" >/dev/null; } 2>&1 | tail -1)
  rm -rf "$out"
  # The time's goal: 1.5 times that of the build before the indexes, 8.6 s
  # for the 1x text as the README records it (not measured in this run).
  awk -v label="$label" -v p="$places" -v t="$t" -v kb="$kb" -v idle="$idle" -v before="$before" 'BEGIN {
    per = kb * 1024 / p
    short = ""
    if (before > 0 && t > 1.5 * before) short = sprintf("%.2f times the time before the indexes", t / before)
    if (per >= 64) short = short (short == "" ? "" : "; ") sprintf("%.0f bytes a place", per)
    printf "| tws-build of %s (%d places, every index) | %.1f s | peak %.0f MB | %.0f (%.0f above the %.1f MB of building the sample) | %sunder 64 bytes a place | %s |\n",
      label, p, t, kb / 1024, per, (kb - idle) * 1024 / p, idle / 1024,
      (before > 0 ? sprintf("at most %.1f s (1.5 times %.1f s), ", 1.5 * before, before) : ""),
      (short == "" ? "pass" : "short: " short) }'
}
{
  echo
  echo "### tws-build"
  echo
  echo "| build | time | memory | bytes a place (peak RSS / places) | goal | result |"
  echo "|---|---|---|---|---|---|"
} >>"$table"
build_row "$build/national.txt" "the 1x text" 8.6 >>"$table"
if [ "${BENCH_BUILD_4X:-}" = 1 ]; then
  # Written in seconds, so not kept: 800 MB.
  "$build/bench/tws-generate" --gnis "${also[@]}" "$sample" "$build/national-4.txt" 9200000 >/dev/null &&
    build_row "$build/national-4.txt" "the 4x text" 0 >>"$table"
  rm -f "$build/national-4.txt"
fi

for n in $sizes; do
  dir=$(set_dir "$n")
  case $n in 1) runs=10 ;; 4) runs=5 ;; *) runs=3 ;; esac
  set_ready "$n" "$dir" || continue
  RUNS=$runs bench/table.sh "$build" "$dir" "${n}x the national size" "$table"
done

echo
echo "==== $table"
cat "$table"
