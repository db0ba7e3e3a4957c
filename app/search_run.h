#pragma once
// The search run: the chosen states searched on the results screen, and the
// sink that shows each match's line at once and stores the match.
#include <string_view>

#include "app/program.h"
#include "search/match_list.h"
#include "search/state_search.h"
#include "ui/console.h"

namespace ts {

// Stores the match and shows its line on the next row of rows 6 to 24
// (scrolling at 24).
void PostLine(Console& con, MatchList& m, const MatchRecord& r);

// The sink of the interactive run: it takes every match, as the count needs.
class ScreenSink : public MatchSink {
public:
    ScreenSink(Console& con, MatchList& m) : con_(con), m_(m) {}
    bool Matched(const MatchRecord& r) override;

private:
    Console& con_;
    MatchList& m_;
    std::string line_;
};

}  // namespace ts
