#pragma once
// What a search finds, as the engine hands it over: a place, a county, or a
// state whose file could not be searched. Text is made last: the 80-column
// match line is one formatter of a record, beside the report's, CSV, JSON
// and GeoJSON, and nothing reads a line back into fields.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/position.h"

namespace ts {

struct RecordSource;

// The state being searched: its file name part and its full name.
struct StateRef {
    std::string abbreviation;
    std::string name;
};

enum class MatchKind : uint8_t {
    Place,
    County,
    StateNotFound,  // the state's file is missing, empty or damaged
    Overflow,       // only in a match list: the 301st match and beyond
};

// Bytes of a position as stored: latitude degrees, minutes, seconds north
// (south with the degrees' high bit), then longitude degrees, minutes,
// seconds west (east of 180 as west beyond it).

// A match during the sink's call: the views point into the reader's window
// and the county table, and live until the sink returns.
struct MatchRecord {
    MatchKind Kind = MatchKind::Place;
    const StateRef* State = nullptr;
    std::string_view Name;              // a place's name as stored (code page 437)
    std::string_view County;            // the county's name as stored
    const uint8_t* Position = nullptr;  // PositionBytes, places only
    // What the side files beside a state file add; empty where there is none.
    std::string_view MatchedName;   // the variant name that matched
    std::string_view FeatureId;     // the GNIS feature id as the input gave it
    std::string_view FeatureClass;  // the GNIS feature class
    // StateNotFound: the errno of a state or side file that is there but
    // could not be opened (no descriptor left, no permission); 0 when the
    // file is missing, empty or damaged.
    int SystemError = 0;
    // Set by the passes over every place, which leave the facts above
    // empty: where Keep looks them up for the records a sink keeps.
    const RecordSource* Source = nullptr;
};

// A record that owns its bytes: what a match list or a collecting sink keeps.
struct StoredMatch {
    MatchKind Kind = MatchKind::Place;
    StateRef State;
    std::string Name, County;
    uint8_t Position[PositionBytes] = {};
    std::string MatchedName, FeatureId, FeatureClass;
};

// The text fields of a record, the one list that keeping, viewing, packing
// for a queue and the tests go through: a new field is one line here.
template <class Visit>
void ForEachTextField(Visit&& visit) {
    visit("Name", &MatchRecord::Name, &StoredMatch::Name);
    visit("County", &MatchRecord::County, &StoredMatch::County);
    visit("MatchedName", &MatchRecord::MatchedName, &StoredMatch::MatchedName);
    visit("FeatureId", &MatchRecord::FeatureId, &StoredMatch::FeatureId);
    visit("FeatureClass", &MatchRecord::FeatureClass, &StoredMatch::FeatureClass);
}

// DecodedPosition and DecodePosition: records/position.h.

StoredMatch Keep(const MatchRecord& r);
// A view of a kept record, valid while the kept one lives unchanged.
MatchRecord View(const StoredMatch& s);

// Two places are the same match when their lines would be the same.
bool SamePlace(const MatchRecord& a, const MatchRecord& b);

// The 80-column match line of a record, built into a buffer the caller keeps.
void MatchLineInto(std::string& line, const MatchRecord& r);
std::string MatchLine(const MatchRecord& r);

// The line layouts the match line is made of.
void FormatCoordinatesInto(const uint8_t* position, char out[16]);
// The two halves of the CoordinateText: ddmmssN (or S) and dddmmssW.
std::string LatitudeText(const DecodedPosition& p);
std::string LongitudeText(const DecodedPosition& p);
std::string FormatCoordinates(const uint8_t* position);
void PlaceLineInto(std::string& line, const StateRef& state, std::string_view name,
                   std::string_view county, const uint8_t* position);
std::string PlaceLine(const StateRef& state, std::string_view name, std::string_view county,
                      const uint8_t* position);
std::string CountyLine(const StateRef& state, std::string_view county);
// The not-found line of a state whose file is missing or has no data; with
// NotAStateFile, that the file is there but damaged; with CutStateFile,
// that it was cut short and searched only as far as it goes.
std::string NotFoundLine(const StateRef& state, int systemError = 0);
// Why a state file that is there was not searched whole, for a message:
// "damaged (not a state file)", "cut short (searched as far as it goes)",
// or the system's words for an errno.
std::string StateFileTrouble(int systemError);
// "TWS." + the abbreviation.
std::string StateFileName(const StateRef& state);

extern const char* const OverflowLine;

}  // namespace ts
