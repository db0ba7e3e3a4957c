/*
 * Fills a run's fixed table of matches from slot 1 up and goes on counting past its capacity, so
 * the functions that read it clamp the count before indexing.
 */
#include "search/match_list.h"

#include <algorithm>

namespace ts {

void ResetMatchList(MatchList& m) {
    for (auto& line : m.Lines) line.clear();
    for (auto& record : m.Records) record = StoredMatch{};
    m.MatchCount = 0;
}

int StoreMatch(MatchList& m, const MatchRecord& r) {
    ++m.MatchCount;
    // Exactly 300 matches all fit; only a 301st makes slot 300 the overflow line.
    if (m.MatchCount <= MatchCapacity) {
        const int slot = static_cast<int>(m.MatchCount);
        m.Records[slot] = Keep(r);
        MatchLineInto(m.Lines[slot], r);
        return slot;
    }
    // True once a run: the 300th match gives way to the overflow line, and later ones only raise
    // the count.
    if (m.MatchCount == MatchCapacity + 1) {
        m.Records[MatchCapacity] = StoredMatch{};
        m.Records[MatchCapacity].Kind = MatchKind::Overflow;
        m.Lines[MatchCapacity] = OverflowLine;
    }
    return 0;
}

int64_t ItemsFound(const MatchList& m) {
    // After 450 matches this is 300, and the overflow record in slot 300 counts as an item.
    const int64_t stored = std::min<int64_t>(m.MatchCount, MatchCapacity);
    int64_t items = 0;
    for (int64_t i = 1; i <= stored; ++i)
        if (m.Records[i].Kind != MatchKind::StateNotFound)
            ++items;
    return items;
}

bool IsStoredPlace(const MatchList& m, int64_t n) {
    return n >= 1 && n <= std::min<int64_t>(m.MatchCount, MatchCapacity) &&
           m.Records[n].Kind == MatchKind::Place;
}

}  // namespace ts
