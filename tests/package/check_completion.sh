#!/usr/bin/env bash
# Each bash completion function, driven as bash drives it: the words of a
# command line, the cursor at its end; what it offers and whether a blank
# follows. Needs bash-completion (its _init_completion and _filedir): without
# it the check is skipped (status 77). Run as
#   check_completion.sh COMPLETIONS_DIR   (the build's completions/bash)
set -u
completions=$(cd "${1:-build/completions/bash}" && pwd)
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ]; then
  echo "check_completion: bash-completion is not installed, skipped (sudo apt-get install -y bash-completion)" >&2
  exit 77
fi
# shellcheck disable=SC1090
source "$framework"
for file in townscope tws-find tws-build; do
  # shellcheck disable=SC1090
  source "$completions/$file" || { echo "check_completion: $file does not load" >&2; exit 1; }
  complete -p "$file" >/dev/null 2>&1 || { echo "check_completion: $file registers no completion" >&2; exit 1; }
done

# compopt only works inside a real completion: record what is asked of it.
nospace=0
compopt() {
  local previous=""
  for a in "$@"; do
    [ "$previous" = -o ] && [ "$a" = nospace ] && nospace=1
    previous=$a
  done
  return 0
}

# A directory and a file to complete among.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/gnis"
: > "$scratch/notes.txt"
cd "$scratch" || exit 1

# The words bash makes of a line: split at blanks but not at an escaped one,
# '=' a word of its own (it is in COMP_WORDBREAKS); a line ending in a blank
# begins an empty word.
offers() {  # function line
  local function=$1 line=$2 token
  COMP_WORDS=()
  local escaped=${line//\\ /$'\x01'}
  for token in $escaped; do
    token=${token//$'\x01'/\\ }
    if [[ $token == *=* ]]; then
      COMP_WORDS+=("${token%%=*}" "=")
      [ -n "${token#*=}" ] && COMP_WORDS+=("${token#*=}")
      [[ $line == *= ]] && [[ $token == "${line##* }" ]] && COMP_WORDS+=("")
    else
      COMP_WORDS+=("$token")
    fi
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  nospace=0
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  local IFS='|'
  echo "${COMPREPLY[*]-} nospace=$nospace"
}

status=0
# function | command line | what it offers, '|' between, and whether a blank follows
while IFS='#' read -r function line want; do
  [ -z "$function" ] && continue
  got=$(offers "$function" "$line")
  if [ "$got" != "$want" ]; then
    echo "check_completion: '$line<TAB>' offers '$got', not '$want'" >&2
    status=1
  fi
done <<'CASES'
_tws_build#tws-build --class Po#Populated\ Place nospace=0
_tws_build#tws-build --class po#Populated\ Place nospace=0
_tws_build#tws-build --class Populated\ P#Populated\ Place nospace=0
_tws_build#tws-build --class 'Pop#Populated Place nospace=0
_tws_build#tws-build --class "Pop#Populated Place nospace=0
_tws_build#tws-build --class C#Civil|Census nospace=0
_tws_build#tws-build --class X# nospace=0
_tws_build#tws-build --cl#--class nospace=0
_tws_build#tws-build -o #gnis nospace=0
_tws_build#tws-build --output=#gnis nospace=0
_tws_find#tws-find --accept #soundex|fuzzy|state|county nospace=1
_tws_find#tws-find --accept soundex,#soundex,fuzzy|soundex,state|soundex,county nospace=1
_tws_find#tws-find --accept f#fuzzy nospace=1
_tws_find#tws-find -s co,nm#co,nm nospace=1
_tws_find#tws-find -s co,n#co,ne|co,nv|co,nh|co,nj|co,nm|co,ny|co,nc|co,nd nospace=1
_tws_find#tws-find -s co,nm,u#co,nm,ut nospace=1
_tws_find#tws-find -s co,c#co,ca|co,ct nospace=1
_tws_find#tws-find -s co,p#co,pa|co,pr nospace=1
_tws_find#tws-find --states=co,u#co,ut nospace=1
_tws_find#tws-find -s e#east nospace=1
_tws_find#tws-find --format g#geojson|gpx nospace=0
_tws_find#tws-find --format w#webtrees nospace=0
_tws_find#tws-find --format=g#geojson|gpx nospace=0
_tws_find#tws-find --format=#text|csv|json|geojson|ndjson|kml|gpx|svg|webtrees nospace=0
_tws_find#tws-find --class po#Populated\ Place nospace=0
_tws_find#tws-find --class 'Pop#Populated Place nospace=0
_tws_find#tws-find --limit 5 --class C#Civil|Census nospace=0
_tws_find#tws-find --sort d#distance nospace=0
_tws_find#tws-find ne#near|near-place|nearest nospace=0
_tws_find#tws-find re#resolve nospace=0
_tws_find#tws-find --soundex n#nara nospace=0
_tws_find#tws-find --fu#--fuzzy nospace=0
_tws_find#tws-find -s co city-partial # nospace=0
_tws_find#tws-find -d #gnis nospace=0
_townscope#townscope --d#--data nospace=0
_townscope#townscope --v#--version nospace=0
_townscope#townscope --soundex d#dm nospace=0
_townscope#townscope #M nospace=0
_townscope#townscope m#M nospace=0
_townscope#townscope --data #gnis nospace=0
_townscope#townscope --data=#gnis nospace=0
CASES
[ $status -eq 0 ] && echo "completion checks passed"
exit $status
