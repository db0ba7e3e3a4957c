/*
 * Finds names close to a query's folded key by edit distance. For each state ForEachPlace hands
 * records to a sink, which keeps near places in a city search; a county search then measures the
 * names in the engine's county table instead. Both append to one list, which is sorted by distance
 * after the last state.
 */
#include "tools/near_miss.h"

#include <algorithm>

#include "search/every_place.h"
#include "search/name_fold.h"
#include "search/phonetic.h"

namespace ts {

namespace {

// Keeps the places, or the counties, of one state within the allowance.
struct NearMissSink : MatchSink {
    const SearchQuery& q;
    int allowance;
    std::vector<NearMiss>& found;
    std::string folded;
    NearMissSink(const SearchQuery& query, std::vector<NearMiss>& f)
        : q(query), allowance(NearMissAllowance(query.FoldedKey)), found(f) {}

    int Distance(std::string_view name) {
        FoldNameInto(reinterpret_cast<const uint8_t*>(name.data()), static_cast<int>(name.size()),
                     folded);
        DropHistorical(folded);
        return EditDistance(folded, q.FoldedKey, allowance);
    }
    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place || q.SearchType != CityExact)
            return true;
        // MatchedName is measured when the record has one, and Name only when it is empty.
        const int d = Distance(r.MatchedName.empty() ? r.Name : r.MatchedName);
        if (d <= allowance)
            found.push_back({d, Keep(r)});
        return true;
    }
};

}  // namespace

// Only A to Z count, so blanks and digits in the key earn no slack: ST LOUIS has 7 letters and
// allows 1 edit, SPRINGFIELD has 11 and allows 2.
int NearMissAllowance(const std::string& foldedKey) {
    const auto letters = std::count_if(foldedKey.begin(), foldedKey.end(),
                                       [](char c) { return c >= 'A' && c <= 'Z'; });
    return letters <= 8 ? 1 : 2;
}

std::vector<NearMiss> FindNearMisses(const SearchQuery& q, const std::vector<StateRef>& states,
                                     const std::string& directory) {
    std::vector<NearMiss> found;
    if ((q.SearchType != CityExact && q.SearchType != CountyExact) || q.FoldedKey.empty())
        return found;
    EngineState engine;
    for (const StateRef& state : states) {
        NearMissSink sink(q, found);
        ForEachPlace(state, directory, engine, sink);
        if (q.SearchType != CountyExact)
            continue;
        // Entry 0 is passed over. The sink's buffer and allowance serve here too, which holds
        // counties to the same limit as places.
        for (size_t i = 1; i < engine.CountyTable.size(); ++i) {
            std::string county = engine.CountyTable[i];
            FoldNameInto(reinterpret_cast<const uint8_t*>(county.data()),
                         static_cast<int>(county.size()), sink.folded);
            DropCountyWord(sink.folded);
            const int d = EditDistance(sink.folded, q.FoldedKey, sink.allowance);
            if (d > sink.allowance)
                continue;
            NearMiss m;
            m.distance = d;
            m.match.Kind = MatchKind::County;
            m.match.State = state;
            m.match.County = county;
            found.push_back(std::move(m));
        }
    }
    // The sort is stable, so names at equal distance stay in the order of the states given, then
    // in the order they were found.
    std::stable_sort(found.begin(), found.end(),
                     [](const NearMiss& a, const NearMiss& b) { return a.distance < b.distance; });
    return found;
}

}  // namespace ts
