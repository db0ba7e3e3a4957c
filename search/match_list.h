#pragma once
// The matches of a run: shown at once in the scrolling results area, the
// first 300 kept for the browser, the printer and the file, each as its
// record and the line it formats to.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/match_record.h"

namespace ts {

constexpr int MatchCapacity = 300;

struct MatchList {
    // Slots 1 to 300 receive matches; 0 and 301 stay empty. Lines[i] is the
    // match line of Records[i], made once when it is stored.
    std::string Lines[MatchCapacity + 2];
    StoredMatch Records[MatchCapacity + 2];
    // Matches posted in the run, not-found records included. Counted wide: a
    // partial search over national data posts far more than 32767.
    int64_t MatchCount = 0;
};

void ResetMatchList(MatchList& m);
// Counts the match and keeps it when there is room; a 301st puts the
// overflow line in slot 300. Gives the slot it went to, 0 when none.
int StoreMatch(MatchList& m, const MatchRecord& r);
// The stored matches that count as items found: all but the not-found records.
int64_t ItemsFound(const MatchList& m);
// Whether slot n holds a place to search around.
bool IsStoredPlace(const MatchList& m, int64_t n);
}  // namespace ts
