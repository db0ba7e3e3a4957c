#pragma once
// The lines of a run: shown at once in the scrolling results area, the first
// 300 kept for the browser, the printer and the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "search/state_search.h"

namespace ts {

constexpr int MatchCapacity = 300;

struct MatchList {
    // Slots 1 to 300 receive lines; 0 and 301 stay empty.
    std::string Lines[MatchCapacity + 2];
    // Lines posted in the run, not-found lines included. Counted wide: a
    // partial search over national data posts far more than 32767 lines.
    int64_t MatchCount = 0;
    int MatchRow = 5;
    bool NumberMatches = false;
};

void ResetMatchList(MatchList& m);
// Counts the line and keeps it when there is room; a 301st line puts the
// overflow line in slot 300.
void StoreLine(MatchList& m, std::string_view line);
}  // namespace ts
