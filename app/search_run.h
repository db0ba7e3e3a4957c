#pragma once
// The search run: the chosen states searched on the results screen, and the
// sink that shows each posted line at once and stores it.
#include <string_view>

#include "app/program.h"
#include "search/match_list.h"
#include "search/state_search.h"
#include "ui/console.h"

namespace ts {

// Shows the line on the next row of rows 6 to 24 (scrolling at 24) and stores it.
void PostLine(Console& con, MatchList& m, std::string_view line);

// The sink of the interactive run.
class ScreenSink : public MatchSink {
public:
    ScreenSink(Console& con, MatchList& m) : con_(con), m_(m) {}
    void PostLine(std::string_view line) override;
    std::string_view FirstLine() const override { return m_.Lines[1]; }

private:
    Console& con_;
    MatchList& m_;
};

}  // namespace ts
