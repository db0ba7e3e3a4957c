// The run: the results screen, the chosen states searched in table order, the
// choice of a centre by number, the count, then the browser.
#include "app/search_run.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/program.h"
#include "common/text.h"
#include "output/report.h"
#include "platform/processors.h"
#include "search/parallel_search.h"
#include "search/search_type_info.h"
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

// A search around a centre names it on row 2.
void ShowCaptionFor(Program& p, const SearchQuery& q) {
    if (q.SearchType == CitiesNear)
        ShowCaption(p.con, p.dlg.ProximityCaption);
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
    p.run.Area.MatchRow = 6;
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 6, 24);
}

}  // namespace

namespace {

// The line on the next row of rows 6 to 24, the area scrolling at 24; the
// number over its first columns while the centre is chosen.
void ShowLine(Console& con, ResultsArea& area, std::string_view line, int64_t number) {
    if (area.MatchRow < 24)
        ++area.MatchRow;
    else
        ClearRegion(con.screen, 1, 1, con.Colour(WorkArea), 1, 80, 6, 24);
    PrintAt(con.screen, line, area.MatchRow, 1, con.Colour(WorkArea));
    if (area.NumberMatches)
        PrintAt(con.screen, Digits(number) + " ", area.MatchRow, 1, con.Colour(MatchNumber));
}

constexpr int AreaRows = 19;  // rows 6 to 24

}  // namespace

void PostLine(Console& con, RunState& run, const MatchRecord& r) {
    MatchList& m = run.Matches;
    const int slot = StoreMatch(m, r);
    ShowLine(con, run.Area, slot > 0 ? std::string_view(m.Lines[slot]) : std::string_view(MatchLine(r)),
             m.MatchCount);
    con.terminal->PresentSoon(con.screen);
}

ScreenSink::ScreenSink(Console& con, RunState& run)
    : con_(con), m_(run.Matches), area_(run.Area), pending_(AreaRows), lastDraw_(std::chrono::steady_clock::now()) {}

bool ScreenSink::Matched(const MatchRecord& r) {
    StoreMatch(m_, r);
    Pending& p = pending_[static_cast<size_t>(waiting_ % AreaRows)];
    MatchLineInto(p.line, r);
    p.number = m_.MatchCount;
    ++waiting_;
    // The grid follows at the terminal's own rate: thousands of matches a
    // second scroll it once a frame, not once a match.
    if ((waiting_ & 63) == 0 &&
        std::chrono::steady_clock::now() - lastDraw_ >= std::chrono::milliseconds(40))
        Draw();
    return true;
}

void ScreenSink::Draw() {
    // Only the last rows' worth can still be on the screen: when more came,
    // the area is all theirs, as scrolling them through it one by one leaves it.
    const int64_t shown = std::min<int64_t>(waiting_, AreaRows);
    if (waiting_ > AreaRows)
        area_.MatchRow = 24 - AreaRows;
    for (int64_t i = waiting_ - shown; i < waiting_; ++i) {
        const Pending& p = pending_[static_cast<size_t>(i % AreaRows)];
        ShowLine(con_, area_, p.line, p.number);
    }
    waiting_ = 0;
    lastDraw_ = std::chrono::steady_clock::now();
    con_.terminal->PresentSoon(con_.screen);
}

ReportContent CurrentReport(const Program& p) {
    ReportContent r;
    r.SearchType = p.dlg.Query.SearchType;
    r.SearchText = p.dlg.SearchText;
    r.ProximityCaption = p.dlg.ProximityCaption;
    r.SelectedStatesText = p.menu.SelectedStatesText;
    return r;
}

namespace {

void LayOutResultsScreen(Program& p) {
    Console& con = p.con;
    const DialogueState& d = p.dlg;
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 5, 25);
    ClearRegion(con.screen, 0, 0, con.Colour(HeaderText), 3, 78, 2, 3);
    Print(con, "Searching for:  " + d.SearchText + SubjectLabelFor(d.Query.SearchType), 2, 3,
          HeaderText);
    Print(con, "In:", 3, 14, HeaderText);
    Print(con, ColumnHeadingFor(d.Query.SearchType), 5, 1, StatusLine);
    Print(con, BusyLine, 25, 1, BusyNotice);
}

// Every state whose SearchFlag is set, in table order, its name on row 3
// as its matches begin to show. The searches that read whole files go
// several states at a time; the lines reach the screen in the same order.
void SearchChosenStates(Program& p, const SearchQuery& q, ScreenSink& sink) {
    Console& con = p.con;
    RunState& run = p.run;
    std::vector<StateRef> states;
    std::vector<int> indexes;
    for (int i = 1; i <= p.tab.StateListCount; ++i)
        if (p.tab.SearchFlags[i]) {
            states.push_back({p.tab.StateAbbreviation[i], StateName(p.tab, i)});
            indexes.push_back(i);
        }
    const int jobs = ReadsEveryRecord(q) ? UsableProcessors() : 1;
    size_t next = 0;
    SearchStatesInParallel(q, states, run.DataDirectory, jobs, sink, [&](const StateRef& state) {
        sink.Draw();
        run.CurrentState = indexes[next++];
        Print(con, state.name + std::string(10, ' '), 3, 19, HeaderText);
        con.terminal->PresentSoon(con.screen);
    });
    sink.Draw();
}

// After the places named as the centre were found: the user picks one and
// the query turns into the search around it over every state of the State
// List. False when no place was found, and the caption then names what was
// asked for.
bool AimAtChosenPlace(Program& p, SearchQuery& q) {
    Console& con = p.con;
    DialogueState& d = p.dlg;
    MatchList& m = p.run.Matches;
    p.run.Area.NumberMatches = false;
    bool anyPlace = false;
    for (int64_t i = 1; i <= std::min<int64_t>(m.MatchCount, MatchCapacity); ++i)
        anyPlace = anyPlace || IsStoredPlace(m, i);
    if (!anyPlace) {
        // The not-found lines stay.
        d.ProximityCaption = CaptionWithoutCentre(d.SearchText, d.SearchRadius);
        ShowCaption(con, d.ProximityCaption);
        return false;
    }
    if (m.MatchCount > 1)
        ChooseCentre(p);
    PrintAtPlain(con.screen, m.Lines[1], 6, 1);
    Print(con, BusyLine, 25, 1, BusyNotice);
    AimAtPlace(q, m.Records[1], d.SearchRadius);
    d.ProximityCaption = CaptionAroundPlace(d.SearchText, d.SearchRadius, m.Records[1].State);
    d.CoordinateText = q.CoordinateText;
    d.Query.Center = q.Center;
    d.Query.Box = q.Box;
    for (int i = 1; i <= p.tab.StateListCount; ++i) p.tab.SearchFlags[i] = -1;
    return true;
}

void ShowFinished(Program& p) {
    Console& con = p.con;
    MatchList& m = p.run.Matches;
    Print(con, "Finished!", 3, 51, HeaderKey);
    if (m.MatchCount > MatchCapacity)
        m.MatchCount = MatchCapacity;
    Print(con, Digits(ItemsFound(m)) + " items found", 3, 62, HeaderKey);
    Print(con, "Press " + EnterSymbol + " for another search", 3, 3, HeaderText);
    Print(con, EnterSymbol, 3, 9, HeaderKey);
}

}  // namespace

bool SearchRun(Program& p) {
    const DialogueState& d = p.dlg;
    MatchList& m = p.run.Matches;
    LayOutResultsScreen(p);
    ResetMatchList(m);
    p.run.Area = ResultsArea{};
    // The run's own copy: a search around a named place begins as an exact
    // search, whose numbered lines offer the centre.
    SearchQuery q = d.Query;
    PrepareQuery(q);
    const bool centreFirst = d.Query.SearchType == CitiesNear && d.SearchBasis == 1;
    if (centreFirst) {
        p.run.Area.NumberMatches = true;
        q.SearchType = CityExact;
    }
    ScreenSink sink(p.con, p.run);
    if (!centreFirst)
        ShowCaptionFor(p, q);
    SearchChosenStates(p, q, sink);
    if (centreFirst && AimAtChosenPlace(p, q)) {
        ShowCaptionFor(p, q);
        SearchChosenStates(p, q, sink);
    }
    ShowFinished(p);
    p.out.DataDirectory = p.run.DataDirectory;
    // The map of a search around a centre draws its circle.
    p.out.AroundCentre = q.SearchType == CitiesNear && q.SearchRadius > 0;
    p.out.CentreLatitude = q.Center.exactLatitude;
    p.out.CentreLongitude = q.Center.exactLongitude <= 180 ? -q.Center.exactLongitude
                                                           : 360 - q.Center.exactLongitude;
    p.out.RadiusMiles = q.SearchRadius;
    return ResultsBrowser(p.con, p.out, m, CurrentReport(p), p.StartCursor);
}

}  // namespace ts
