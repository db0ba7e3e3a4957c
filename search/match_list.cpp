#include "search/match_list.h"

namespace ts {

void ResetMatchList(MatchList& m) {
    for (auto& line : m.Lines) line.clear();
    m.MatchCount = 0;
    m.MatchRow = 5;
    m.NumberMatches = false;
}

void StoreLine(MatchList& m, std::string_view line) {
    ++m.MatchCount;
    // Exactly 300 lines all fit; only a 301st makes slot 300 the overflow line.
    if (m.MatchCount <= MatchCapacity)
        m.Lines[m.MatchCount] = line;
    else if (m.MatchCount == MatchCapacity + 1)
        m.Lines[MatchCapacity] = OverflowLine;
}

}  // namespace ts
