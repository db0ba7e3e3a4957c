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

}  // namespace ts::test
