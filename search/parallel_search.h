#pragma once
// The states of a search several at a time. Each state is searched on a
// worker thread into a queue of its own; the calling thread hands the
// records to the sink in exactly the order of a search of one state after
// another, so that the sink never knows there were threads.
#include <functional>
#include <string>
#include <vector>

#include "search/state_search.h"

namespace ts {

// Called on the calling thread when the records of a state begin to reach
// the sink (and for a state that has none).
using StateBegins = std::function<void(const StateRef&)>;

// false when the sink stopped the search. jobs below 2 searches on the
// calling thread alone.
bool SearchStatesInParallel(const SearchQuery& q, const std::vector<StateRef>& states,
                            const std::string& directory, int jobs, MatchSink& sink,
                            const StateBegins& begins = {});

// A record packed into bytes and read back: what waits in a queue costs only
// its bytes. The views of the record read back point into the buffer.
void PackRecord(std::string& buffer, const MatchRecord& r);
size_t UnpackRecord(const std::string& buffer, size_t at, const StateRef* state, MatchRecord& r);

}  // namespace ts
