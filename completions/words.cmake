# The words the bash, zsh and fish completions offer (completions/*/*.in are
# made into the three shells' files with these lists). A new output format,
# sort key, option or search type of a program is added here, and only here
# (the states and their groups come from common/states.h):
#   an option without a value             to <PROGRAM>_FLAGS
#   an option whose value is typed freely to <PROGRAM>_VALUES
#   an option naming a file, a directory  to <PROGRAM>_FILES, <PROGRAM>_DIRS
# tests/package/check_completion.sh checks these against the programs'
# option tables and tws-find's list of formats.

# tws-find
set(TWS_FIND_TYPES city city-sounds city-partial county-cities county county-sounds
    county-partial near near-place nearest resolve atlas code)
set(TWS_FIND_FORMATS text csv json geojson ndjson kml gpx svg webtrees)
set(TWS_FIND_SORTS distance name state)
set(TWS_FIND_FLAGS --report --cp437 --fuzzy --review --family-lines -h --help -V --version)
set(TWS_FIND_VALUES --limit --pick -j --jobs --living)
set(TWS_FIND_ACCEPTS soundex fuzzy state county)
set(TWS_FIND_FILES --gedcom-out --choices)
set(TWS_FIND_DIRS -d --data)
# Completed by their own lists: -s --states, --format, --sort, --soundex, --class,
# --accept.

# townscope
set(TOWNSCOPE_FLAGS -h --help -V --version)
set(TOWNSCOPE_DIRS -d --data)
# Completed by its own list: --soundex.

# tws-build
set(TWS_BUILD_FLAGS --all-classes -h --help -V --version)
set(TWS_BUILD_VALUES --memory)
set(TWS_BUILD_DIRS -o --output)
# Completed by its own list: --class.

# Shared lists
set(SOUNDEX_SCHEMES classic nara dm)
set(FEATURE_CLASSES "Populated Place" Locale Civil Census)
# The states, in the order of their rows (the 50, then DC and the
# territories), and the words of their groups: read from the tables of
# common/states.h, so that a new row is offered without a word here.
file(READ "${CMAKE_CURRENT_LIST_DIR}/../common/states.h" state_table)
string(REGEX MATCHALL "\n    {\"[^\"\n]+\", \"[A-Z][A-Z]\"," state_rows "${state_table}")
set(STATES)
foreach(row IN LISTS state_rows)
  string(REGEX REPLACE ".*\"([A-Z][A-Z])\",$" "\\1" code "${row}")
  string(TOLOWER "${code}" code)
  list(APPEND STATES ${code})
endforeach()
string(REGEX MATCHALL "{\"[a-z]+\", [0-9]+, " group_rows "${state_table}")
set(STATE_GROUPS)
foreach(row IN LISTS group_rows)
  string(REGEX REPLACE "^{\"([a-z]+)\".*$" "\\1" word "${row}")
  list(APPEND STATE_GROUPS ${word})
endforeach()
