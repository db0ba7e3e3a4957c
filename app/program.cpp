#include "app/program.h"

#include "app/colour_lists.h"

namespace ts {

void StartProgram(Program& p, const std::string& commandTail) {
    FillColourTable(p.con.ColourTable, WantsMonochrome(commandTail) ? MonochromeList : ColourList);
    p.StartCursor = SaveCursor(p.con.screen);
    HideCursor(p.con.screen);
    TitleScreen(p);
    LoadTables(p.tab);
    WaitKey(p.con);
}

}  // namespace ts
