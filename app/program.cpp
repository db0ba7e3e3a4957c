/*
 * Brings the program up in order: colours before anything is drawn, the cursor saved before it is
 * hidden, tables loaded before states are offered.
 */
#include "app/program.h"

#include "app/colour_lists.h"
#include "search/offered_states.h"

namespace ts {

void StartProgram(Program& p, const std::string& commandTail) {
    FillColourTable(p.con.ColourTable, WantsMonochrome(commandTail) ? MonochromeList : ColourList);
    p.StartCursor = SaveCursor(p.con.screen);
    HideCursor(p.con.screen);
    TitleScreen(p);
    LoadTables(p.tab);
    OfferStates(p.tab, [&](int state) { return StateOffered(p.run.DataDirectory, state); });
    WaitKey(p.con);
}

}  // namespace ts
