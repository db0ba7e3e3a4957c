#include "output/results_browser.h"

#include <algorithm>

#include "common/text.h"
#include "output/print_save.h"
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
    std::string s = "  Active Keys:";
    if (m.MatchCount >= 20)
        s += "  PgUp, PgDn, Home, End, A-Z, \x18\x19";
    s += "  Alt + (P)rint   Alt + (S)ave";
    Print(con, PadTo(s, 80), 25, 1, StatusLine);
}

bool ResultsBrowser(Console& con, OutputState& out, MatchList& m, const ReportContent& report,
                    const CursorState& startCursor) {
    constexpr int Page = ResultsPageHeight;
    // The first line is taken from the raised count: from an empty list's 0 it
    // would be -18, and Down would then act on a list of one empty line.
    if (m.MatchCount < 1)
        m.MatchCount = 1;
    int topLine = static_cast<int>(m.MatchCount) - Page;
    const int count = static_cast<int>(m.MatchCount);
    ShowActiveKeys(con, m);
    // A run that filled the list showed its last matches, not the stored last
    // page; show what the keys will move through.
    if (count == MatchCapacity)
        DrawPage(con, m, topLine);
    // After a save row 25 says where the report went, until the next key.
    bool savedNotice = false;
    for (;;) {
        // Screen readers follow the top line of the window.
        con.screen.focusRow = 6;
        con.screen.focusCol = 1;
        const int typed = WaitKey(con);
        if (savedNotice) {
            ShowActiveKeys(con, m);
            savedNotice = false;
        }
        // A notch of the wheel is three lines: three Up or Down keys.
        const int notch = typed == KeyWheelUp ? KeyUp : typed == KeyWheelDown ? KeyDown : 0;
        for (int repeat = notch ? 3 : 1; repeat > 0; --repeat) {
            const int key = notch ? notch : typed;
            const bool canGoBack = topLine > 1;
            const bool canGoOn = topLine + Page < count;
            // A notch that reaches the end on its way stops there without a second warning.
            if (notch && repeat < 3 &&
                ((key == KeyUp && !canGoBack) || (key == KeyDown && !canGoOn)))
                break;
            switch (key) {
                case KeyUp:
                case '8':
                    if (!canGoBack) {
                        Chirp(con);
                        break;
                    }
                    --topLine;
                    ClearRegion(con.screen, 2, 1, con.Colour(WorkArea), 1, 80, 6, 24);
                    Print(con, m.Lines[topLine], 6, 1, WorkArea);
                    break;
                case KeyDown:
                case '2':
                    if (!canGoOn) {
                        Chirp(con);
                        break;
                    }
                    ++topLine;
                    ClearRegion(con.screen, 1, 1, con.Colour(WorkArea), 1, 80, 6, 24);
                    Print(con, m.Lines[topLine + Page], 24, 1, WorkArea);
                    break;
                case KeyPgDn:
                case '3':
                    if (!canGoOn) {
                        Chirp(con);
                        break;
                    }
                    topLine += Page;
                    if (topLine + Page + 1 > count)
                        topLine = count - Page;
                    DrawPage(con, m, topLine);
                    break;
                case KeyPgUp:
                case '9':
                    if (!canGoBack) {
                        Chirp(con);
                        break;
                    }
                    topLine = std::max(1, topLine - Page);
                    DrawPage(con, m, topLine);
                    break;
                case KeyHome:
                case '7':
                    if (!canGoBack) {
                        Chirp(con);
                        break;
                    }
                    topLine = 1;
                    DrawPage(con, m, topLine);
                    break;
                case KeyEnd:
                case '1':
                    if (!canGoOn) {
                        Chirp(con);
                        break;
                    }
                    topLine = count - Page;
                    DrawPage(con, m, topLine);
                    break;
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
                case KeyAltS:
                case KeyMetaS:
                    savedNotice = SaveResults(con, out, report, m);
                    if (!savedNotice)
                        ShowActiveKeys(con, m);
                    break;
                default:
                    if (key >= 'A' && key <= 'Z') {
                        int found = 0;
                        if (count > Page + 1)
                            for (int i = 1; i <= count && !found; ++i)
                                if (!m.Lines[i].empty() &&
                                    static_cast<unsigned char>(m.Lines[i][0]) == key)
                                    found = i;
                        if (!found) {
                            Chirp(con);
                            break;
                        }
                        topLine = found + Page + 1 > count ? count - Page : found;
                        DrawPage(con, m, topLine);
                    }
                    break;
            }
        }
    }
}

}  // namespace ts
