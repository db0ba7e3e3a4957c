#pragma once
// Reading GNIS pipe-delimited text (the "DomesticNames" layout and the older
// "NationalFile" layout) into places for the state files.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

struct PlaceRow {
    int state = 0;             // StateTable index
    std::string name;          // code page 437, at most 31 bytes
    std::string county;        // code page 437, at most 30 bytes
    uint8_t position[6] = {};  // lat d m s, west lon d m s
    // For the side files: as the input gave them (UTF-8), empty without a column.
    std::string featureId, featureClass;
};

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
    std::vector<std::string> classes{"populated place"};  // lower case
    bool allClasses = false;
};

struct NameCuts {
    int64_t places = 0;
    int64_t counties = 0;
};

RowOutcome ParseGnisRow(std::string_view line, const GnisColumns& cols, const RowFilter& filter,
                        PlaceRow& out, NameCuts& cuts);

// UTF-8 to code page 437: the closest ASCII where code page 437 has no such
// letter, never byte 0xFF, at most width bytes. Sets cut when it had to cut.
std::string Cp437Name(std::string_view utf8, size_t width, bool& cut);

// ddmmssN / dddmmssW (or E), else decimal degrees, into d m s of north
// latitude and west longitude; east longitudes become west beyond 180.
bool ParseDmsLatitude(std::string_view text, uint8_t out[3]);
bool ParseDmsLongitude(std::string_view text, uint8_t out[3]);
bool ParseDecimalLatitude(std::string_view text, uint8_t out[3]);
// Decimal degrees as people write them: an optional sign, digits, at most one
// point. No exponent, hexadecimal, inf or nan, which the C library would take.
bool PlainDecimal(std::string_view text);
bool ParseDecimalLongitude(std::string_view text, uint8_t out[3]);

}  // namespace ts
