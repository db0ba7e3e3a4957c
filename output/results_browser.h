#pragma once

namespace ts {

struct Program;

// Browses the stored lines; true on Enter (next search), false when the user
// quit.
bool ResultsBrowser(Program& p);
void DrawPage(Program& p, int topLine);
void ShowActiveKeys(Program& p);

}  // namespace ts
