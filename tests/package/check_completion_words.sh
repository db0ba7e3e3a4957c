#!/usr/bin/env bash
# The completions' words (completions/words.cmake) keep up with the
# programs: every option of each program's option table is offered, as an
# option with a value or without as the table has it, and every output
# format and sort key tws-find names when it refuses one is offered after
# --format and --sort. Run as check_completion_words.sh BUILD_DIR.
set -u
build=$(cd "${1:-build}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
bad() { echo "check_completion_words: $*" >&2; status=1; }

cat > "$scratch/print.cmake" <<CMAKE
include($source/completions/words.cmake)
get_cmake_property(names VARIABLES)
foreach(name IN LISTS names)
  if(name MATCHES "^(TWS_FIND|TOWNSCOPE|TWS_BUILD)_")
    string(REPLACE ";" " " words "\${\${name}}")
    message("\${name}=\${words}")
  endif()
endforeach()
CMAKE
declare -A list
while IFS='=' read -r name words; do list[$name]=" $words "; done < <(cmake -P "$scratch/print.cmake" 2>&1)
has() { [[ ${list[$1]-} == *" $2 "* ]]; }

# program | its source | the options with a value it completes by lists of its own
while IFS='|' read -r program file own; do
  prefix=$(echo "$program" | tr a-z- A-Z_)
  # {"long", 'c' or 0, takes a value, id}
  while IFS=, read -r long short value; do
    long=--${long//\"/}
    short=${short//[ \']/}
    value=${value// /}
    for option in "$long" ${short:+"-$short"}; do
      [ "$short" = 0 ] && [ "$option" = "-0" ] && continue
      if [ "$value" = false ]; then
        has "${prefix}_FLAGS" "$option" || bad "$program $option (no value) is not in ${prefix}_FLAGS"
      elif ! has "${prefix}_VALUES" "$option" && ! has "${prefix}_FILES" "$option" &&
           ! has "${prefix}_DIRS" "$option" && [[ " $own " != *" $option "* ]]; then
        bad "$program $option (with a value) is in none of ${prefix}_VALUES, _FILES, _DIRS"
      fi
    done
  done < <(grep -o '{"[a-z0-9-]*", *\(0\|'"'"'.'"'"'\), *\(true\|false\)' "$source/$file" | tr -d '{')
done <<'PROGRAMS'
tws-find|finder/finder_options.h|-s --states --format --sort --soundex --class --accept
townscope|app/program_options.h|--soundex
tws-build|builder/builder_options.h|--class
PROGRAMS

# The formats and sort keys tws-find accepts, as its refusal names them.
for option in format sort; do
  refusal=$("$build/tws-find" -d "$build/share/townscope" --$option '?' city x 2>&1)
  words=$(echo "$refusal" | sed -n "s/^tws-find: --$option is //p" | sed 's/,\| or / /g')
  [ -n "$words" ] || bad "tws-find names no ${option}s: $refusal"
  name=TWS_FIND_$(echo "$option" | tr a-z A-Z)S
  for word in $words; do
    has "$name" "$word" || bad "tws-find's --$option $word is not in $name"
  done
done
[ $status -eq 0 ] && echo "the completions offer every option, format and sort key"
exit $status
