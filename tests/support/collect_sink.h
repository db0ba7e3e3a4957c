#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "search/state_search.h"

namespace ts::test {

// Collects the lines a search posts.
struct CollectSink : MatchSink {
    std::vector<std::string> lines;
    std::string first;
    void PostLine(std::string_view line) override { lines.emplace_back(line); }
    std::string_view FirstLine() const override { return first; }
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
