#pragma once

namespace ts {

struct Program;

// Alt+P: the report to "LPT1", with the form-feed offer.
void PrintResults(Program& p);
// Alt+S: the report to a file named in the 36-character field.
void SaveResults(Program& p);
// Row 25: the message for LastError, the warning sound, a key.
void ShowOutputError(Program& p);

}  // namespace ts
