#include "finder/near_miss.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/processors.h"
#include "search/every_place.h"
#include "search/parallel_search.h"
#include "names/name_fold.h"
#include "names/phonetic.h"
#include "search/search_type_info.h"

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
        if (r.Kind != MatchKind::Place)
            return true;
        // The counties are compared from the county table alone: the places
        // need not be read.
        if (!InfoOf(q.SearchType).MatchesPlaces)
            return false;
        const int d = Distance(r.MatchedName.empty() ? r.Name : r.MatchedName);
        if (d <= allowance)
            found.push_back({d, Keep(r)});
        return true;
    }
};

// One state's near misses: its places, or its counties.
std::vector<NearMiss> StateNearMisses(const SearchQuery& q, const StateRef& state,
                                      const std::string& directory, EngineState& engine) {
    std::vector<NearMiss> found;
    NearMissSink sink(q, found);
    // The places by the walk of the name index's keys when it fits.
    bool used = false;
    if (InfoOf(q.SearchType).MatchesPlaces)
        ForEachPlaceNear(state, directory, engine, q.FoldedKey, sink.allowance, sink, used);
    if (!used)
        ForEachPlace(state, directory, engine, sink);
    if (InfoOf(q.SearchType).MatchesPlaces)
        return found;
    for (size_t i = 1; i < engine.CountyTable.size(); ++i) {
        const std::string& county = engine.CountyTable[i];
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
    return found;
}

}  // namespace

std::vector<NearMiss> FindNearMisses(const SearchQuery& q, const std::vector<StateRef>& states,
                                     const std::string& directory, int jobs) {
    std::vector<NearMiss> found;
    if (!InfoOf(q.SearchType).OffersNearMisses || q.FoldedKey.empty() ||
        states.empty())
        return found;
    // Every place of every state is looked at: the first states on this
    // thread until the pass shows it is worth threads (WorthThreads), then
    // the rest several at a time, what each found put together in table order.
    std::vector<std::vector<NearMiss>> byState(states.size());
    size_t first = 0;
    {
        EngineState engine;
        while (first < states.size() &&
               (first == 0 ||
                !WorthThreads(first, states.size() - first, engine.bytesRead + engine.sideBytesRead))) {
            byState[first] = StateNearMisses(q, states[first], directory, engine);
            ++first;
        }
    }
    std::atomic<size_t> next{first};
    // What a thread threw (out of memory) is thrown again here.
    std::mutex failureMutex;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            EngineState engine;
            for (size_t i; (i = next++) < states.size();)
                byState[i] = StateNearMisses(q, states[i], directory, engine);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            failure = std::current_exception();
            next = states.size();
        }
    };
    const int wanted = std::min(MostWorkers, ProcessorsFree(jobs > 0 ? jobs : UsableProcessors()));
    const auto workers = static_cast<size_t>(
        WorkersFor(wanted, StateFilesBytes(states, directory), states.size() - first));
    std::vector<std::thread> threads;
    // With fewer threads than asked for, those there are share the states.
    try {
        for (size_t w = 1; w < workers && first < states.size(); ++w) threads.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failure)
        std::rethrow_exception(failure);
    for (auto& one : byState)
        for (NearMiss& m : one) found.push_back(std::move(m));
    std::stable_sort(found.begin(), found.end(),
                     [](const NearMiss& a, const NearMiss& b) { return a.distance < b.distance; });
    return found;
}

}  // namespace ts
