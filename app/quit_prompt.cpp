/*
 * Asks on row 25 whether to quit: Esc or Y restores the start-up cursor and blanks the screen,
 * another key changes nothing further.
 */
#include "app/program.h"

namespace ts {

bool QuitPrompt(Program& p) {
    Console& con = p.con;
    Print(con, std::string(27, ' ') + "Really want to Quit (y/N)?" + std::string(27, ' '), 25, 1,
          WarningLine);
    const int key = WaitKey(con);
    if (!con.EscPressed && key != 'Y')
        return false;
    RestoreCursor(con.screen, p.StartCursor);
    ShowCursor(con.screen);
    ClearRegion(con.screen, 0, 0, con.Colour(WorkArea), 1, 80, 1, 25);
    con.terminal->Present(con.screen);
    return true;
}

}  // namespace ts
