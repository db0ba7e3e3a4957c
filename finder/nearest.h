#pragma once
// The places nearest a point, across state lines and with no radius: every
// state's file read once, the nearest kept in a bounded heap.
#include <cstdint>
#include <string>
#include <vector>

#include "common/states.h"
#include "search/coordinates.h"
#include "search/match_record.h"
#include "finder/class_filter.h"

namespace ts {

struct NearPlace {
    StoredMatch match;
    double miles = 0;  // great-circle distance from the point
    int state = 0;     // StateTable index, then
    int64_t ordinal = 0;  // the record's place in its file: the order of equal distances
};

// What else a nearest search is asked: the states to read (null: all), the
// classes to keep (null: every place).
struct NearestChoice {
    const bool* states = nullptr;  // StateTable index 1 to StateTableSize
    const ClassFilter* classes = nullptr;
    // Every chosen state read whole, with no index and no look at its
    // limits: the slow reading the quick one must always agree with.
    bool readEveryPlace = false;
};

// The point and the count of tws-find nearest LAT LON [N], read from the
// words after "nearest"; a usage error ends the program with status 2.
struct NearestWords {
    double latitude = 0, longitude = 0;
    long long count = 10;
};
NearestWords ReadNearestWords(const std::vector<std::string>& words);

// The count nearest places to the point (decimal degrees), nearest first;
// missing gets the abbreviations of the states whose file is missing,
// unreadable a line for each state whose file or side file is there but could
// not be opened (no descriptor left, no permission).
std::vector<NearPlace> NearestPlaces(double latitude, double longitude, int count,
                                     const std::string& directory,
                                     std::vector<std::string>* missing = nullptr,
                                     const NearestChoice& choice = {},
                                     std::vector<std::string>* unreadable = nullptr);

// How the lines go out: code page 437 bytes (--cp437) rather than UTF-8,
// shown safely when standard output is a terminal.
struct NearestLook {
    bool cp437 = false;
    bool toTerminal = false;
};

// tws-find nearest LAT LON [N]: the words after "nearest", the records in
// format (one of Formats) on standard output, at most limit of them
// (below 0: no limit). The exit status.
int RunNearest(const std::vector<std::string>& words, const std::string& directory,
               const std::string& format, long long limit, const NearestChoice& choice,
               const NearestLook& look = {});

}  // namespace ts
