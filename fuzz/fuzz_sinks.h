#pragma once
// The sinks the index targets compare searches by: every line a search
// posts, or the first names of the places it posts.
#include <string>
#include <vector>

#include "search/match_record.h"
#include "search/state_search.h"

namespace ts::fuzz {

struct LineSink : MatchSink {
    std::vector<std::string> lines;
    bool Matched(const MatchRecord& r) override {
        lines.push_back(MatchLine(r));
        return true;
    }
};

// Stops after twelve places: enough names to look each up again.
struct NameSink : MatchSink {
    std::vector<std::string> names;
    bool Matched(const MatchRecord& r) override {
        if (r.Kind == MatchKind::Place && names.size() < 12)
            names.emplace_back(r.Name);
        return names.size() < 12;
    }
};

}  // namespace ts::fuzz
