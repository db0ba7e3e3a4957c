#include "output/results_browser.h"

#include <algorithm>

#include "common/text.h"
#include "output/print_save.h"
#include "output/results_map.h"
#include "ui/keys.h"
#include "ui/quit_prompt.h"

namespace ts {

void DrawPage(Console& con, const MatchList& m, int topLine) {
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 6, 24);
    for (int row = 6, i = topLine; row <= 24 && i <= m.MatchCount; ++row, ++i)
        if (i >= 1)
            Print(con, m.Lines[i], row, 1, WorkArea);
}

void ShowActiveKeys(Console& con, const MatchList& m) {
    const bool paging = m.MatchCount >= 20;
    // Alt+M named where the list has a place or county to draw; where the
    // row would run past 80 columns (with the paging keys) the Alt keys
    // share one "Alt +".
    const char* alt = !MapCanBeDrawn(m) ? "  Alt + (P)rint   Alt + (S)ave"
                      : paging          ? "  Alt + (P)rint (S)ave (M)ap"
                                        : "  Alt + (P)rint   Alt + (S)ave   Alt + (M)ap";
    std::string s = "  Active Keys:";
    if (paging)
        s += "  PgUp, PgDn, Home, End, A-Z, \x18\x19";
    s += alt;
    Print(con, PadTo(s, 80), 25, 1, StatusLine);
}

namespace {

constexpr int Page = ResultsPageHeight;

// The window over the stored lines: the line on row 6 and the count.
struct BrowserView {
    Console& con;
    const MatchList& m;
    int topLine;
    int count;

    bool CanGoBack() const { return topLine > 1; }
    bool CanGoOn() const { return topLine + Page < count; }
};

// The window one line up or down: the rows scroll and one line is drawn.
void ScrollUp(BrowserView& v) {
    --v.topLine;
    ClearRegion(v.con.screen, 2, 1, v.con.Colour(WorkArea), 1, 80, 6, 24);
    Print(v.con, v.m.Lines[v.topLine], 6, 1, WorkArea);
}

void ScrollDown(BrowserView& v) {
    ++v.topLine;
    ClearRegion(v.con.screen, 1, 1, v.con.Colour(WorkArea), 1, 80, 6, 24);
    Print(v.con, v.m.Lines[v.topLine + Page], 24, 1, WorkArea);
}

void ShowFrom(BrowserView& v, int topLine) {
    v.topLine = topLine;
    DrawPage(v.con, v.m, v.topLine);
}

// One move of the window; a move past an end is refused with the warning.
void MoveWindow(BrowserView& v, ListMove move) {
    const bool back = move == ListMove::Up || move == ListMove::PageUp || move == ListMove::Home;
    if (back ? !v.CanGoBack() : !v.CanGoOn()) {
        Chirp(v.con);
        return;
    }
    switch (move) {
        case ListMove::Up: ScrollUp(v); break;
        case ListMove::Down: ScrollDown(v); break;
        case ListMove::PageDown:
            ShowFrom(v, v.topLine + Page + Page + 1 > v.count ? v.count - Page : v.topLine + Page);
            break;
        case ListMove::PageUp: ShowFrom(v, std::max(1, v.topLine - Page)); break;
        case ListMove::Home: ShowFrom(v, 1); break;
        case ListMove::End: ShowFrom(v, v.count - Page); break;
        case ListMove::None: break;
    }
}

// A notch of the wheel is several Up or Down keys; one that reaches the end
// on its way stops there without a second warning.
void MoveByKey(BrowserView& v, const ListKey& k) {
    for (int i = 0; i < k.steps; ++i) {
        const bool blocked = k.move == ListMove::Up ? !v.CanGoBack() : !v.CanGoOn();
        if (k.wheel && i > 0 && blocked)
            return;
        MoveWindow(v, k.move);
    }
}

// A capital letter brings up the first line beginning with it, or the last
// page when that line is on it; only a list longer than the window jumps.
void LetterJump(BrowserView& v, int key) {
    int found = 0;
    if (v.count > Page + 1)
        for (int i = 1; i <= v.count && !found; ++i)
            if (!v.m.Lines[i].empty() && static_cast<unsigned char>(v.m.Lines[i][0]) == key)
                found = i;
    if (!found) {
        Chirp(v.con);
        return;
    }
    ShowFrom(v, found + Page + 1 > v.count ? v.count - Page : found);
}

}  // namespace

bool ResultsBrowser(Console& con, OutputState& out, MatchList& m, const ReportContent& report,
                    const CursorState& startCursor) {
    // The first line is taken from the raised count: from an empty list's 0 it
    // would be -18, and Down would then act on a list of one empty line.
    if (m.MatchCount < 1)
        m.MatchCount = 1;
    const int count = static_cast<int>(m.MatchCount);
    BrowserView v{con, m, count - Page, count};
    ShowActiveKeys(con, m);
    // A run that filled the list showed its last matches, not the stored last
    // page; show what the keys will move through.
    if (count == MatchCapacity)
        DrawPage(con, m, v.topLine);
    // After a save row 25 says where the report went, until the next key.
    bool savedNotice = false;
    for (;;) {
        // Screen readers follow the top line of the window.
        con.screen.focusRow = 6;
        con.screen.focusCol = 1;
        const int key = WaitKey(con);
        if (savedNotice) {
            ShowActiveKeys(con, m);
            savedNotice = false;
        }
        const ListKey list = ListKeyFor(key, 3);
        if (list.move != ListMove::None) {
            MoveByKey(v, list);
            continue;
        }
        switch (key) {
            case KeyEnter: return true;
            case KeyEsc:
                if (QuitPrompt(con, startCursor))
                    return false;
                ShowActiveKeys(con, m);
                break;
            case KeyAltP:
            case KeyMetaP:
                PrintResults(con, out, report, m);
                ShowActiveKeys(con, m);
                break;
            case KeyAltM:
            case KeyMetaM:
                ShowResultsMap(con, out.DataDirectory, m, std::max(1, v.topLine),
                               {out.AroundCentre, {out.CentreLongitude, out.CentreLatitude},
                                static_cast<double>(out.RadiusMiles)});
                break;
            case KeyAltS:
            case KeyMetaS:
                savedNotice = SaveResults(con, out, report, m);
                if (!savedNotice)
                    ShowActiveKeys(con, m);
                break;
            default:
                if (key >= 'A' && key <= 'Z')
                    LetterJump(v, key);
                break;
        }
    }
}

}  // namespace ts
