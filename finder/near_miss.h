#pragma once
// Near misses: when an exact search finds nothing, the names of the searched
// states a typing slip away from what was typed, closest first.
#include <string>
#include <vector>

#include "names/near_miss_rule.h"
#include "search/state_search.h"

namespace ts {

struct NearMiss {
    int distance = 0;
    StoredMatch match;  // a place, or a county (State and County only)
};

// The places (CityExact) or counties (CountyExact) of the chosen states whose
// folded names lie within the allowance of the query's folded key, closest
// first and, at the same distance, in the order of the search; up to jobs
// states at a time (0: as many as there are processors).
std::vector<NearMiss> FindNearMisses(const SearchQuery& q, const std::vector<StateRef>& states,
                                     const std::string& directory, int jobs = 0);

}  // namespace ts
