#pragma once
// One state's file searched for one query; every match becomes a MatchLine
// handed to a sink. The interactive run's sink shows and stores the lines;
// the finder's prints them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_types.h"
#include "search/coordinates.h"
#include "search/record_reader.h"

namespace ts {

// What a run searches for, fixed for the whole run.
struct SearchQuery {
    int SearchType = 1;
    std::string SearchKey;  // trimmed and upper-cased, never empty
    int KeyInitial = 0;
    std::string KeySoundex;
    // SearchType 5
    SearchCenter Center;
    SearchBox Box;
    int RadiusSquared = 0;
};

// Fills KeyInitial and KeySoundex from the SearchKey.
void PrepareQuery(SearchQuery& q);

// Where the lines of a search go.
class MatchSink {
public:
    virtual ~MatchSink() = default;
    virtual void PostLine(std::string_view line) = 0;
    // A state whose file is missing, empty or damaged: its not-found line.
    virtual void StateNotFound(std::string_view line) { PostLine(line); }
    // The first stored line: a proximity search does not post a line equal to it.
    virtual std::string_view FirstLine() const = 0;
};

// The state being searched: its file name part and its full name.
struct StateRef {
    std::string abbreviation;
    std::string name;
};

// Kept from state to state: the county table of the state being searched and
// the reader's buffer.
struct EngineState {
    std::vector<std::string> CountyTable;  // entry 0 unused
    FileSource file;
    // Bytes fetched from the system, for the measurements.
    int64_t bytesRead = 0;
};

// The not-found line of a state whose file is missing, empty or damaged.
std::string NotFoundLine(const StateRef& state);
// "TWS." + the abbreviation.
std::string StateFileName(const StateRef& state);

void SearchStateFile(const SearchQuery& q, const StateRef& state, const std::string& directory,
                     EngineState& engine, MatchSink& sink);

// Line layouts.
std::string FormatCoordinates(const uint8_t* dataBytes);
std::string PlaceLine(const StateRef& state, std::string_view name, std::string_view county,
                      const uint8_t* dataBytes);
// The same line built into a buffer the caller keeps.
void PlaceLineInto(std::string& line, const StateRef& state, std::string_view name,
                   std::string_view county, const uint8_t* dataBytes);
void FormatCoordinatesInto(const uint8_t* dataBytes, char out[16]);
std::string CountyLine(const StateRef& state, std::string_view county);

extern const char* const OverflowLine;

}  // namespace ts
