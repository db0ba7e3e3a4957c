#include "search/match_list.h"

#include "common/text.h"
#include "ui/console.h"

namespace ts {

void ResetMatchList(MatchList& m) {
    for (auto& line : m.Lines) line.clear();
    m.MatchCount = 0;
    m.MatchRow = 5;
    m.NumberMatches = false;
}

void StoreLine(MatchList& m, std::string_view line) {
    ++m.MatchCount;
    // Exactly 300 lines all fit; only a 301st makes slot 300 the overflow line.
    if (m.MatchCount <= MatchCapacity)
        m.Lines[m.MatchCount] = line;
    else if (m.MatchCount == MatchCapacity + 1)
        m.Lines[MatchCapacity] = OverflowLine;
}

void PostLine(Console& con, MatchList& m, std::string_view line) {
    if (m.MatchRow < 24)
        ++m.MatchRow;
    else
        ClearRegion(con.screen, 1, 1, con.Colour(WorkArea), 1, 80, 6, 24);
    PrintAt(con.screen, line, m.MatchRow, 1, con.Colour(WorkArea));
    StoreLine(m, line);
    if (m.NumberMatches)
        PrintAt(con.screen, Digits(m.MatchCount) + " ", m.MatchRow, 1, con.Colour(MatchNumber));
    con.terminal->PresentSoon(con.screen);
}

void ScreenSink::PostLine(std::string_view line) {
    ts::PostLine(con_, m_, line);
}

}  // namespace ts
