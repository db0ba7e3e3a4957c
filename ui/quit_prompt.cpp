/*
 * Asks for confirmation on row 25 and restores the display only on a yes; a no leaves the question
 * on that row.
 */
#include "ui/quit_prompt.h"

namespace ts {

bool QuitPrompt(Console& con, const CursorState& startCursor) {
    // 27 blanks, 26 characters and 27 blanks fill all 80 columns.
    Print(con, std::string(27, ' ') + "Really want to Quit (y/N)?" + std::string(27, ' '), 25, 1,
          WarningLine);
    con.screen.focusRow = 25;
    con.screen.focusCol = 28;
    const int key = WaitKey(con);
    if (!con.EscPressed && key != 'Y')
        return false;
    RestoreCursor(con.screen, startCursor);
    ShowCursor(con.screen);
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 1, 25);
    con.terminal->Present(con.screen);
    return true;
}

}  // namespace ts
