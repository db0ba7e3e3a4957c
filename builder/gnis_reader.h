#pragma once
// Reading GNIS pipe-delimited text (the "DomesticNames" layout and the older
// "NationalFile" layout) into places for the state files.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts {

struct PlaceRow {
    int state = 0;             // StateTable index
    std::string name;          // code page 437, at most 31 bytes
    std::string county;        // code page 437, at most 30 bytes
    uint8_t position[6] = {};  // lat d m s, west lon d m s, as stored
    // For the side files: as the input gave them (UTF-8), empty without a column.
    std::string featureId, featureClass;
};

// Text held in blocks that never move, each piece a length byte and its
// bytes: growing never copies what is held, and leaves no more than one
// block unused.
struct TextArena {
    std::vector<std::unique_ptr<char[]>> blocks;
    uint64_t used = 0;  // where the next piece goes
};
constexpr uint64_t ArenaBlockSize = 1 << 16;
// Adds a piece (at most 255 bytes of s) and gives its offset; false when
// the arena holds all its offsets can reach (4 GB).
bool AddText(TextArena& arena, std::string_view s, uint32_t& at);

// One kept place of a state as a build holds it until its file is written.
struct HeldPlace {
    uint32_t name = 0, featureId = 0;       // pieces of the state's text
    uint32_t county = 0, featureClass = 0;  // in the state's lists, as first met
    uint8_t position[6] = {};
};

// One state's kept places in the order read: a place costs its record and
// its name and feature id once; counties and classes are held once a state.
struct HeldState {
    TextArena text;
    std::deque<HeldPlace> places;
    std::vector<std::string> counties, classes;
    std::unordered_map<std::string, uint32_t> countyIndex, classIndex;
};

// Adds the place (of this state); false when the state holds all the text
// its offsets can reach (4 GB), the place not added.
bool HoldPlace(HeldState& state, const PlaceRow& place);
std::string_view HeldText(const HeldState& state, uint32_t at);

// Where the needed columns stand in the header.
struct GnisColumns {
    int fieldCount = 0;
    int name = -1, featureClass = -1, stateAlpha = -1, stateName = -1, county = -1;
    int latDms = -1, lonDms = -1, latDec = -1, lonDec = -1;
    int featureId = -1;
};

// Finds the columns by name, in any case; a byte order mark is allowed.
// Returns false with the reason when a needed column is missing.
bool ParseGnisHeader(std::string_view line, GnisColumns& cols, std::string& why);

enum class RowOutcome {
    Kept,
    OtherClass,
    NotAState,
    NoPosition,
    Malformed,
};

struct RowFilter {
    // Lower case. Civil: the townships, New England towns and other minor
    // civil divisions of the national and state files, which family trees
    // name as places.
    std::vector<std::string> classes{"populated place", "civil"};
    bool allClasses = false;
};

struct NameCuts {
    int64_t places = 0;
    int64_t counties = 0;
    // Names (place or county) holding bytes that are no UTF-8: each such
    // byte is stored as "?", and the summary counts them.
    int64_t notUtf8 = 0;
};

RowOutcome ParseGnisRow(std::string_view line, const GnisColumns& cols, const RowFilter& filter,
                        PlaceRow& out, NameCuts& cuts);

// ddmmssN (or S) / dddmmssW (or E), else decimal degrees, into d m s of
// north latitude and west longitude; east longitudes become west beyond 180,
// south latitudes get the degrees' high bit (search/state_file_format.h).
bool ParseDmsLatitude(std::string_view text, uint8_t out[3]);
bool ParseDmsLongitude(std::string_view text, uint8_t out[3]);
bool ParseDecimalLatitude(std::string_view text, uint8_t out[3]);
bool ParseDecimalLongitude(std::string_view text, uint8_t out[3]);

}  // namespace ts
