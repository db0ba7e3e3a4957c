// The run: the results screen, the chosen states searched in table order, the
// choice of a centre by number, the count, then the browser.
#include "app/search_run.h"

#include <algorithm>

#include "app/program.h"
#include "common/text.h"
#include "output/report.h"
#include "output/results_browser.h"
#include "ui/quit_prompt.h"

namespace ts {

namespace {

const std::string BusyLine = "  Search in Progress!" + std::string(59, ' ');
const std::string CentreQuestion = "  Select the desired city by number:  " + std::string(42, ' ');

// Row 2 from column 19 holds the caption up to the frame's right border.
void ShowCaption(Console& con, const std::string& caption) {
    Print(con, caption.substr(0, ScreenCols - 19), 2, 19, HeaderText);
}

void ChooseCentre(Program& p) {
    Console& con = p.con;
    MatchList& m = p.run.Matches;
    Print(con, CentreQuestion, 25, 1, WarningLine);
    int64_t n = 0;
    do {
        Chirp(con);
        std::string field = TwoBlanks;
        con.LastKey = FieldEditor(con, field, 25, 39, con.Colour(WarningLine));
        n = LenientNumber(field);
    } while (!IsStoredPlace(m, n));
    m.Lines[1] = m.Lines[n];
    m.Records[1] = m.Records[n];
    m.MatchCount = 1;
    m.MatchRow = 6;
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 6, 24);
}

}  // namespace

namespace {

void ShowLine(Console& con, MatchList& m, std::string_view line) {
    if (m.MatchRow < 24)
        ++m.MatchRow;
    else
        ClearRegion(con.screen, 1, 1, con.Colour(WorkArea), 1, 80, 6, 24);
    PrintAt(con.screen, line, m.MatchRow, 1, con.Colour(WorkArea));
    if (m.NumberMatches)
        PrintAt(con.screen, Digits(m.MatchCount) + " ", m.MatchRow, 1, con.Colour(MatchNumber));
    con.terminal->PresentSoon(con.screen);
}

}  // namespace

void PostLine(Console& con, MatchList& m, const MatchRecord& r) {
    const int slot = StoreMatch(m, r);
    ShowLine(con, m, slot > 0 ? std::string_view(m.Lines[slot]) : std::string_view(MatchLine(r)));
}

bool ScreenSink::Matched(const MatchRecord& r) {
    const int slot = StoreMatch(m_, r);
    if (slot > 0) {
        ShowLine(con_, m_, m_.Lines[slot]);
    } else {
        MatchLineInto(line_, r);
        ShowLine(con_, m_, line_);
    }
    return true;
}

ReportContent CurrentReport(const Program& p) {
    ReportContent r;
    r.SearchType = p.dlg.Query.SearchType;
    r.SearchText = p.dlg.SearchText;
    r.ProximityCaption = p.dlg.ProximityCaption;
    r.SelectedStatesText = p.menu.SelectedStatesText;
    return r;
}

bool SearchRun(Program& p) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    RunState& run = p.run;
    MatchList& m = run.Matches;

    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 5, 25);
    ClearRegion(con.screen, 0, 0, con.Colour(HeaderText), 3, 78, 2, 3);
    Print(con, "Searching for:  " + d.SearchText + SubjectLabelFor(d.Query.SearchType), 2, 3,
          HeaderText);
    Print(con, "In:", 3, 14, HeaderText);
    Print(con, ColumnHeadingFor(d.Query.SearchType), 5, 1, StatusLine);
    Print(con, BusyLine, 25, 1, BusyNotice);

    ResetMatchList(m);
    // The run's own copy: a search around a named place begins as an exact search.
    SearchQuery q = d.Query;
    PrepareQuery(q);
    if (d.Query.SearchType == CitiesNear && d.SearchBasis == 1) {
        m.NumberMatches = true;
        q.SearchType = CityExact;
    }
    ScreenSink sink(con, m);
    for (;;) {
        if (q.SearchType == CitiesNear)
            ShowCaption(con, d.ProximityCaption);
        for (int i = 1; i <= StateCount; ++i) {
            if (!p.tab.SearchFlags[i])
                continue;
            run.CurrentState = i;
            const StateRef state{p.tab.StateAbbreviation[i], StateName(p.tab, i)};
            Print(con, state.name + std::string(10, ' '), 3, 19, HeaderText);
            con.terminal->PresentSoon(con.screen);
            SearchStateFile(q, state, run.DataDirectory, run.Engine, sink);
        }
        if (!m.NumberMatches)
            break;
        m.NumberMatches = false;
        bool anyPlace = false;
        for (int64_t i = 1; i <= std::min<int64_t>(m.MatchCount, MatchCapacity); ++i)
            anyPlace = anyPlace || IsStoredPlace(m, i);
        if (!anyPlace) {
            // No such place: there is no centre to search around. The caption
            // names what was asked for, and the not-found lines stay.
            d.ProximityCaption = CaptionWithoutCentre(d.SearchText, d.SearchRadius);
            ShowCaption(con, d.ProximityCaption);
            break;
        }
        // The first phase found the candidates; the user picks the centre.
        if (m.MatchCount > 1)
            ChooseCentre(p);
        PrintAtPlain(con.screen, m.Lines[1], 6, 1);
        Print(con, BusyLine, 25, 1, BusyNotice);
        AimAtPlace(q, m.Records[1], d.SearchText, d.SearchRadius);
        d.ProximityCaption = q.ProximityCaption;
        d.CoordinateText = q.CoordinateText;
        d.Query.Center = q.Center;
        d.Query.Box = q.Box;
        for (int i = 1; i <= StateCount; ++i) p.tab.SearchFlags[i] = -1;
    }

    Print(con, "Finished!", 3, 51, HeaderKey);
    if (m.MatchCount > MatchCapacity)
        m.MatchCount = MatchCapacity;
    const int64_t items = ItemsFound(m);
    Print(con, Digits(items) + " items found", 3, 62, HeaderKey);
    Print(con, "Press " + EnterSymbol + " for another search", 3, 3, HeaderText);
    Print(con, EnterSymbol, 3, 9, HeaderKey);
    p.out.DataDirectory = run.DataDirectory;
    return ResultsBrowser(con, p.out, m, CurrentReport(p), p.StartCursor);
}

}  // namespace ts
