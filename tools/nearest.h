#pragma once
// The places nearest a point, across state lines and with no radius: every
// state's file read once, the nearest kept in a bounded heap.
#include <cstdint>
#include <string>
#include <vector>

#include "search/match_record.h"

namespace ts {

struct NearPlace {
    StoredMatch match;
    double miles = 0;  // great-circle distance from the point
    int state = 0;     // StateTable index, then
    int64_t ordinal = 0;  // the record's place in its file: the order of equal distances
};

// The count nearest places to the point (decimal degrees), nearest first;
// missing gets the not-found lines of state files that could not be read.
std::vector<NearPlace> NearestPlaces(double latitude, double longitude, int count,
                                     const std::string& directory,
                                     std::vector<std::string>* missing = nullptr);

// tws-find nearest LAT LON [N]: the words after "nearest", the records in
// format (one of Formats) on standard output. The exit status.
int RunNearest(const std::vector<std::string>& words, const std::string& directory,
               const std::string& format);

}  // namespace ts
