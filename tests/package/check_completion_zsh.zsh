#!/usr/bin/env zsh
# Each zsh completion function, driven by a real zsh through its completion
# system (compinit) in a pseudo-terminal: a command line is typed, then Tab.
# compadd is wrapped to report the words zsh kept of those offered (after
# its own matching of the word at the cursor); a widget then reports the
# line as the completion left it (whether a blank followed). Run as
#   check_completion_zsh.zsh COMPLETIONS_DIR
emulate -L zsh
setopt err_return no_unset
zmodload zsh/zpty || { print -u2 "check_completion_zsh: no zsh/zpty module, skipped"; exit 77 }
dir=${1:A}
scratch=$(mktemp -d)
trap 'zpty -d shell 2>/dev/null; rm -rf $scratch' EXIT
mkdir $scratch/gnis
: > $scratch/notes.txt
cd $scratch

zpty shell zsh -f -i
zpty -w shell "PROMPT='> '; PS2=''; unsetopt beep; cd ${(q)scratch}"
zpty -w shell "fpath=(${(q)dir} \$fpath); autoload -U compinit; compinit -u -D"
zpty -w shell 'compadd() { local -a __kept; builtin compadd -O __kept "$@"; (( $#__kept )) && print -rn -- $'"'"'\n<M>'"'"'${(j:|:)__kept}$'"'"'</M>\n'"'"'; builtin compadd "$@"; }'
zpty -w shell '__report() { print -rn -- $'"'"'\n<B>'"'"'"$BUFFER"$'"'"'</B>\n'"'"'; BUFFER=""; }; zle -N __report'
zpty -w shell "bindkey '^I' complete-word; bindkey '^T' __report; zstyle ':completion:*' list-prompt ''; LISTMAX=1000"

# Everything the setup echoes read away, up to the word it prints last.
zpty -w shell 'print ${:-SET}UP'
setup=""
while [[ $setup != *SETUP* ]]; do
  zpty -r shell chunk || { print -u2 "check_completion_zsh: the shell ended"; exit 1 }
  setup+=$chunk
done

# The words kept, sorted, '|' between, and the line after the Tab.
offers() {  # line
  local out="" chunk kept line
  zpty -w -n shell "$1"$'\t\x14'
  while [[ $out != *'</B>'* ]]; do
    zpty -r shell chunk || break
    out+=$chunk
  done
  kept=(${(f)"$(print -r -- $out | tr -d '\r' | sed -n 's/.*<M>\(.*\)<\/M>.*/\1/p')"})
  kept=(${(ou)${(s:|:)${(j:|:)kept}}})
  line=$(print -r -- $out | tr -d '\r' | sed -n 's/.*<B>\(.*\)<\/B>.*/\1/p' | tail -1)
  print -r -- "${(j:|:)kept} => $line"
}

local -i failed=0
local function_line want got
while IFS='#' read -r function_line want; do
  [[ -z $function_line ]] && continue
  got=$(offers $function_line)
  if [[ $got != "$want" ]]; then
    print -u2 -r -- "check_completion_zsh: '$function_line<TAB>' gives '$got', not '$want'"
    failed=1
  fi
done <<'CASES'
tws-find --format ge#geojson => tws-find --format geojson 
tws-find --format g#geojson|gpx => tws-find --format g
tws-find --format=n#ndjson => tws-find --format=ndjson 
tws-find --format #csv|geojson|gpx|json|kml|ndjson|svg|text|webtrees => tws-find --format 
tws-find --sort d#distance => tws-find --sort distance 
tws-find --soundex n#nara => tws-find --soundex nara 
tws-find --class po#Populated Place => tws-find --class Populated\ Place 
tws-find --class C#Census|Civil => tws-find --class C
tws-find --accept soundex,f#fuzzy => tws-find --accept soundex,fuzzy
tws-find -s co,nm#nm => tws-find -s co,nm
tws-find -s co,n#nc|nd|ne|nh|nj|nm|nv|ny => tws-find -s co,n
tws-find -s co,nm,u#ut => tws-find -s co,nm,ut
tws-find -s co,c#ca|ct => tws-find -s co,c
tws-find -s co,pr,p#pa => tws-find -s co,pr,pa
tws-find --states=co,c#ca|ct => tws-find --states=co,c
tws-find -s e#east => tws-find -s east
tws-find ne#near|near-place|nearest => tws-find near
tws-find re#resolve => tws-find resolve 
tws-find --fu#--fuzzy => tws-find --fuzzy 
tws-find -s co --format csv ci#city|city-partial|city-sounds => tws-find -s co --format csv city
tws-find -s co city-partial # => tws-find -s co city-partial 
tws-find -d #gnis => tws-find -d gnis/
tws-find resolve #gnis|notes.txt => tws-find resolve 
tws-build --class po#Populated Place => tws-build --class Populated\ Place 
tws-build --cl#--class => tws-build --class 
tws-build -o #gnis => tws-build -o gnis/
tws-build --output=#gnis => tws-build --output=gnis/
townscope --d#--data => townscope --data 
townscope --v#--version => townscope --version 
townscope --soundex d#dm => townscope --soundex dm 
townscope #M => townscope M 
townscope m#M => townscope M 
townscope --data #gnis => townscope --data gnis/
CASES
(( failed == 0 )) && print "zsh completion checks passed"
exit $failed
