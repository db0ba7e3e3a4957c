# The words the bash, zsh and fish completions offer (completions/*/*.in are
# made into the three shells' files with these lists). A new output format,
# sort key, option or search type of a program is added here, and only here:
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
set(TWS_FIND_ACCEPTS soundex fuzzy state)
set(TWS_FIND_FILES --gedcom-out)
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
# The 50 in the programs' table order, then DC and the five territories.
set(STATES al ak az ar ca co ct de fl ga hi id il in ia ks ky la me md ma mi mn ms mo mt ne nv
    nh nj nm ny nc nd oh ok or pa ri sc sd tn tx ut vt va wa wv wi wy dc as gu mp pr vi)
set(STATE_GROUPS all union confederate colonies east west)
