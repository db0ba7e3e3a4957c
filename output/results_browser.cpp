#include "output/results_browser.h"

#include <algorithm>

#include "app/program.h"
#include "common/text.h"
#include "output/print_save.h"
#include "ui/keys.h"

namespace ts {

void DrawPage(Program& p, int topLine) {
    Console& con = p.con;
    const MatchList& m = p.run.Matches;
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 6, 24);
    for (int row = 6, i = topLine; row <= 24 && i <= m.MatchCount; ++row, ++i)
        if (i >= 1)
            Print(con, m.Lines[i], row, 1, WorkArea);
}

void ShowActiveKeys(Program& p) {
    std::string s = "  Active Keys:";
    if (p.run.Matches.MatchCount >= 20)
        s += "  PgUp, PgDn, Home, End, A-Z, \x18\x19";
    s += "  Alt + (P)rint   Alt + (S)ave";
    Print(p.con, PadTo(s, 80), 25, 1, StatusLine);
}

bool ResultsBrowser(Program& p) {
    Console& con = p.con;
    MatchList& m = p.run.Matches;
    // The first line is taken from the raised count: from an empty list's 0 it
    // would be -18, and Down would then act on a list of one empty line.
    if (m.MatchCount < 1)
        m.MatchCount = 1;
    int topLine = static_cast<int>(m.MatchCount) - 18;
    const int count = static_cast<int>(m.MatchCount);
    ShowActiveKeys(p);
    // A run that filled the list showed its last matches, not the stored last
    // page; show what the keys will move through.
    if (count == MatchCapacity)
        DrawPage(p, topLine);
    for (;;) {
        const int key = WaitKey(con);
        const bool canGoBack = topLine > 1;
        const bool canGoOn = topLine + 18 < count;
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
                Print(con, m.Lines[topLine + 18], 24, 1, WorkArea);
                break;
            case KeyPgDn:
            case '3':
                if (!canGoOn) {
                    Chirp(con);
                    break;
                }
                topLine += 18;
                if (topLine + 19 > count)
                    topLine = count - 18;
                DrawPage(p, topLine);
                break;
            case KeyPgUp:
            case '9':
                if (!canGoBack) {
                    Chirp(con);
                    break;
                }
                topLine = std::max(1, topLine - 18);
                DrawPage(p, topLine);
                break;
            case KeyHome:
            case '7':
                if (!canGoBack) {
                    Chirp(con);
                    break;
                }
                topLine = 1;
                DrawPage(p, topLine);
                break;
            case KeyEnd:
            case '1':
                if (!canGoOn) {
                    Chirp(con);
                    break;
                }
                topLine = count - 18;
                DrawPage(p, topLine);
                break;
            case KeyEnter: return true;
            case KeyEsc:
                if (QuitPrompt(p))
                    return false;
                ShowActiveKeys(p);
                break;
            case KeyAltP:
                PrintResults(p);
                ShowActiveKeys(p);
                break;
            case KeyAltS:
                SaveResults(p);
                ShowActiveKeys(p);
                break;
            default:
                if (key >= 'A' && key <= 'Z') {
                    int found = 0;
                    if (count > 19)
                        for (int i = 1; i <= count && !found; ++i)
                            if (!m.Lines[i].empty() &&
                                static_cast<unsigned char>(m.Lines[i][0]) == key)
                                found = i;
                    if (!found) {
                        Chirp(con);
                        break;
                    }
                    topLine = found + 19 > count ? count - 18 : found;
                    DrawPage(p, topLine);
                }
                break;
        }
    }
}

}  // namespace ts
