#pragma once
// The search run: the chosen states searched on the results screen, and the
// sink that shows each match's line at once and stores the match.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "search/match_list.h"
#include "search/state_search.h"
#include "ui/console.h"

namespace ts {

// Stores the match and shows its line on the next row of rows 6 to 24
// (scrolling at 24).
void PostLine(Console& con, RunState& run, const MatchRecord& r);

// The sink of the interactive run: it takes every match, as the count needs,
// and shows the lines in the results area at a bounded rate.
class ScreenSink : public MatchSink {
public:
    ScreenSink(Console& con, RunState& run);
    bool Matched(const MatchRecord& r) override;
    // Brings the area up to date with the matches posted so far.
    void Draw();

private:
    struct Pending {
        std::string line;
        int64_t number = 0;
    };
    Console& con_;
    MatchList& m_;
    ResultsArea& area_;
    std::vector<Pending> pending_;  // the last matches not yet drawn, a ring
    int64_t waiting_ = 0;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace ts
