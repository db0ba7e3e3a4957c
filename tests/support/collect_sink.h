#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "search/state_search.h"

namespace ts::test {

// Collects what a search hands over: each record kept, and its line.
struct CollectSink : MatchSink {
    std::vector<std::string> lines;
    std::vector<StoredMatch> records;
    std::vector<int> errors;  // the SystemError of each not-found record
    // Stops the search after this many records; negative: never.
    int stopAfter = -1;
    bool Matched(const MatchRecord& r) override {
        lines.push_back(MatchLine(r));
        records.push_back(Keep(r));
        if (r.Kind == MatchKind::StateNotFound)
            errors.push_back(r.SystemError);
        return stopAfter < 0 || static_cast<int>(records.size()) < stopAfter;
    }
};

// The lines a search of one state's file in dir posts, and the bytes it read.
inline std::vector<std::string> SearchLines(const std::string& dir, const StateRef& state, int type,
                                            const std::string& key, int64_t* bytesRead = nullptr) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, state, dir, engine, sink);
    if (bytesRead)
        *bytesRead = engine.bytesRead;
    return sink.lines;
}

}  // namespace ts::test
