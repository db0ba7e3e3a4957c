#pragma once
#include "ui/console.h"

namespace ts {

// Row 25 question "Really want to Quit (y/N)?". True when the user confirmed
// (Y, y or Esc), after the cursor saved at start-up and a cleared screen
// have been given back.
bool QuitPrompt(Console& con, const CursorState& startCursor);

}  // namespace ts
