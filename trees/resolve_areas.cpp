// The centres of counties and of states: the places of each county a
// reading may answer with, and of the whole state, summed as a state's
// records come (AreaTotals), each county found by its comparison key.
#include <string>
#include <unordered_set>
#include <vector>

#include "trees/resolve_parts.h"

namespace ts::resolving {

// Decides whether this state's sums are needed and sets them up. here[i] indexes wanted, while
// found and wants run parallel to here, so they are read at i itself. After a true return sums,
// keyOf and wantedCounty have one slot for each entry of countyTable, in its order.
bool AreaTotals::Ready(const std::vector<Wanted>& wanted, const std::vector<int>& here,
                       const std::vector<Found>& found, const std::vector<unsigned>& wants,
                       const std::vector<std::string>* countyTable) {
    bool needed = false;
    std::unordered_set<std::string> wantedKeys;
    for (size_t i = 0; i < here.size(); ++i) {
        const Wanted& p = wanted[here[i]];
        stateWanted = stateWanted || (p.wantState && (wants[i] & WantsAreas));
        const bool written = WrittenWanted(wants[i], found[i]);
        // A null pointer stands for a key this reading doesn't ask for. The insert stands left of
        // the || so that it runs for each key; with needed first, keys after the first would be
        // skipped.
        for (const std::string* k : {(wants[i] & WantsAreas) ? &p.areaKey : nullptr,
                                     written ? &p.countyKey : nullptr})
            if (k && !k->empty())
                needed = wantedKeys.insert(*k).second || needed;
    }
    if ((!needed && !stateWanted) || !countyTable)
        return false;
    sums.resize(countyTable->size());
    keyOf.resize(countyTable->size());
    for (size_t c = 0; c < countyTable->size(); ++c) {
        sums[c].county = (*countyTable)[c];
        keyOf[c] = CountyKey((*countyTable)[c]);
        if (wantedKeys.count(keyOf[c]))
            index.emplace((*countyTable)[c].data(), static_cast<int>(c));
    }
    // When only the state is wanted, wantedKeys is empty and the loop above indexes no county.
    wantedCounty.assign(countyTable->size(), 0);
    for (const auto& [name, c] : index) wantedCounty[c] = 1;
    return true;
}

void AreaTotals::Into(const std::vector<Wanted>& wanted, const std::vector<int>& here,
                      std::vector<Found>& found, const std::vector<unsigned>& wants, int state) const {
    for (size_t i = 0; i < here.size(); ++i) {
        const Wanted& p = wanted[here[i]];
        const bool areas = (wants[i] & WantsAreas) != 0;
        const bool written = WrittenWanted(wants[i], found[i]);
        if (areas && p.wantState && whole.places > 0)
            found[i].areas.push_back(whole.Centre(state));
        for (size_t c = 0; c < sums.size(); ++c) {
            // A county without places gives no answer, so the lists stay empty and Answer goes on
            // to its next choice.
            if (sums[c].places == 0)
                continue;
            const std::string& key = keyOf[c];
            // Table names sharing one key each add an area: two with places make the county answer
            // Ambiguous.
            if (areas && !p.areaKey.empty() && key == p.areaKey)
                found[i].areas.push_back(sums[c].Centre(state));
            if (written && !p.countyKey.empty() && key == p.countyKey)
                found[i].written.push_back(sums[c].Centre(state));
        }
    }
}

}  // namespace ts::resolving
