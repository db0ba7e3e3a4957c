#pragma once
// The results browser: the stored lines of a run paged, scrolled and jumped
// through in rows 6 to 24, with print and save.
#include "output/output_state.h"
#include "output/report.h"
#include "search/match_list.h"
#include "ui/console.h"

namespace ts {

// The lines the window of rows 6 to 24 shows past its top line.
constexpr int ResultsPageHeight = 18;

// Browses the stored lines; true on Enter (next search), false when the user
// quit (the quit question gives back the cursor saved at start-up).
bool ResultsBrowser(Console& con, OutputState& out, MatchList& m, const ReportContent& report,
                    const CursorState& startCursor);
void DrawPage(Console& con, const MatchList& m, int topLine);
void ShowActiveKeys(Console& con, const MatchList& m);

}  // namespace ts
