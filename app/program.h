#pragma once
// The running program: each subsystem's state in its own struct, wired
// together once. Tests build fresh ones.
#include <string>

#include "common/tables.h"
#include "output/output_state.h"
#include "output/report.h"
#include "search/coordinates.h"
#include "search/match_list.h"
#include "search/state_search.h"
#include "ui/console.h"
#include "ui/menu_picker.h"

namespace ts {

// The search dialogue: what the user chose and typed. Kept from pass to pass
// unless a step sets it.
struct DialogueState {
    // What the run searches for: the type, the key and, around a centre, the
    // centre, its box and the radius squared.
    SearchQuery Query;
    int SearchBasis = 1;
    int GroupIndex = 1;
    std::string EntryNoun;
    std::string EntryQualifier;
    bool CoordinatePromptMode = false;
    bool Retry = false;
    std::string SearchText;
    std::string SavedName;
    std::string LatitudeText;
    std::string LongitudeText;
    std::string CoordinateText;
    int SearchRadius = 0;
    std::string ProximityCaption;
};

// The results area of rows 6 to 24 as the run fills it: the row of the
// line shown last (5, the heading, before the first), and whether the
// lines show their numbers, as they do while the centre is chosen.
struct ResultsArea {
    int MatchRow = 5;
    bool NumberMatches = false;
};

// The search run and the lines it found.
struct RunState {
    MatchList Matches;
    ResultsArea Area;
    int CurrentState = 0;
    EngineState Engine;
    std::string DataDirectory = ".";
};

struct Program {
    Console con;
    Tables tab;
    MenuState menu;
    DialogueState dlg;
    RunState run;
    OutputState out;
    CursorState StartCursor;
};

// Start-up up to the title screen's key: colour list, cursor, tables.
void StartProgram(Program& p, const std::string& commandTail);
// The title screen over a screen cleared to entry 1.
void TitleScreen(Program& p);
enum class CoordinateVerdict { Accepted, Rejected };
// A typed coordinate checked; a rejected one gets the message, the warning
// sound, a key, then helpLine redrawn on row 25.
CoordinateVerdict ValidateCoordinate(Console& con, std::string_view text, int fullLength,
                                     const std::string& helpLine);
// The main loop; returns when the user has quit.
void SearchDialogue(Program& p);
// One search over the chosen states and the browser after it; false when the
// user quit from the browser.
bool SearchRun(Program& p);
// What the report of the last run says besides its lines.
ReportContent CurrentReport(const Program& p);

}  // namespace ts
