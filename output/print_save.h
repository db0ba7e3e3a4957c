#pragma once
// Alt+P and Alt+S of the results browser: the report to "LPT1" or to a named
// file, and the messages for what fails.
#include "output/output_state.h"
#include "output/report.h"
#include "ui/console.h"

namespace ts {

// The report to "LPT1", with the form-feed offer. While the printer keeps
// the program waiting, row 25 says so and Esc gives the printing up.
void PrintResults(Console& con, OutputState& out, const ReportContent& report, const MatchList& m);
// The report to a file named in the 36-character field. True when it was
// saved: row 25 then says so, until the next key.
bool SaveResults(Console& con, OutputState& out, const ReportContent& report, const MatchList& m);
// Row 25: the message for LastError (the system's description where the error
// has no text of its own), the warning sound, a key.
void ShowOutputError(Console& con, const OutputState& out);

}  // namespace ts
