#!/usr/bin/env bash
# Each fish completion, asked as fish asks it: complete -C with a command
# line gives the candidates for the word at its end (fish's own matching
# applied). Run as check_completion_fish.sh COMPLETIONS_DIR; without fish
# the check is skipped (status 77).
set -u
dir=$(cd "${1:-build/completions/fish}" && pwd)
command -v fish >/dev/null 2>&1 || { echo "check_completion_fish: fish is not installed, skipped" >&2; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/gnis"
: > "$scratch/work/notes.txt"
cd "$scratch/work" || exit 1

status=0
# command line | the candidates, sorted, '|' between
while IFS='#' read -r line want; do
  [ -z "$line" ] && continue
  program=${line%% *}
  got=$(HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_HOME=$scratch/home fish --no-config -c \
          "source $dir/$program.fish; complete -C '$line'" 2>&1 | cut -f1 | LC_ALL=C sort | paste -sd '|')
  if [ "$got" != "$want" ]; then
    echo "check_completion_fish: '$line<TAB>' offers '$got', not '$want'" >&2
    status=1
  fi
done <<'CASES'
tws-find --format g#geojson|gpx
tws-find --format w#webtrees
tws-find --format=n#--format=ndjson
tws-find --format #csv|geojson|gpx|json|kml|ndjson|svg|text|webtrees
tws-find --sort d#distance
tws-find --soundex n#nara
tws-find --class po#Populated Place
tws-find --class C#Census|Civil
tws-find --accept soundex,#soundex,county|soundex,fuzzy|soundex,state
tws-find -s co,nm#co,nm
tws-find -s co,n#co,nc|co,nd|co,ne|co,nh|co,nj|co,nm|co,nv|co,ny
tws-find -s co,nm,u#co,nm,ut
tws-find -s co,c#co,ca|co,ct
tws-find -s co,pr,p#co,pr,pa
tws-find --states=co,c#--states=co,ca|--states=co,ct
tws-find -s e#east
tws-find ne#near|near-place|nearest
tws-find re#resolve
tws-find --fu#--fuzzy
tws-find -s co --format csv ci#city|city-partial|city-sounds
tws-find -s co city-partial #
tws-find -d #gnis/
tws-find resolve #gnis/|notes.txt
tws-build --class po#Populated Place
tws-build --cl#--class
tws-build -o #gnis/
tws-build --output=#--output=gnis/
tws-build #gnis/|notes.txt
townscope --d#--data
townscope --v#--version
townscope --soundex d#dm
townscope #M
townscope --data #gnis/
CASES
[ $status -eq 0 ] && echo "fish completion checks passed"
exit $status
