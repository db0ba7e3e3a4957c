/*
 * Runs console calls against a scripted terminal that supplies keys and records tones, then checks
 * the returned codes, the console's fields and the cells on its screen. Each case starts with a
 * new terminal and console, so no state carries over.
 */
#include <gtest/gtest.h>

#include "tests/support/script_terminal.h"
#include "ui/console.h"
#include "ui/keys.h"

namespace ts {

using test::ScriptTerminal;

// WaitKey upper-cases every code above 96 and notes Esc.
TEST(WaitKey, UpperCasesAndNotesEsc) {
    // Upper-casing takes 32 off the code, letter or not: '{' is 123 and becomes 91, '['; 200
    // becomes 168.
    const struct {
        int key, lastKey;
        bool esc;
    } cases[] = {{'y', 'Y', false},     {'f', 'F', false}, {'{', '[', false}, {27, 27, true},
                 {KeyUp, KeyUp, false}, {'Z', 'Z', false}, {200, 168, false}};
    for (const auto& c : cases) {
        ScriptTerminal term;
        Console con;
        con.terminal = &term;
        // Starts true so that the cases other than Esc prove WaitKey clears the flag.
        con.EscPressed = true;
        term.keys = {c.key};
        EXPECT_EQ(WaitKey(con), c.lastKey) << c.key;
        EXPECT_EQ(con.LastKey, c.lastKey);
        EXPECT_EQ(con.EscPressed, c.esc);
    }
}

// The warning sound plays its four tones and throws away the keys typed ahead.
TEST(Chirp, SoundsAndDiscardsTypeAhead) {
    ScriptTerminal term;
    Console con;
    con.terminal = &term;
    term.typeAhead = {'a', 'b'};
    term.keys = {'c'};
    Chirp(con);
    EXPECT_EQ(term.tones,
              (std::vector<std::pair<int, int>>{{30000, 1}, {349, 1}, {20000, 2}, {247, 6}}));
    EXPECT_EQ(WaitKey(con), 'C') << "the next wait takes a new key";
    Tone(con, 36, 5);
    // Still Chirp's four tones, so the 36 Hz call added none.
    EXPECT_EQ(term.tones.size(), 4u) << "below 37 Hz nothing sounds";
}

// A menu frame with its top border on row 5, blanked inside in 119.
TEST(DrawBox, FramesTheMenuBox) {
    ScriptTerminal term;
    Console con;
    con.terminal = &term;
    con.ColourTable[3] = 113;
    // The right border falls in column 27 + 18 = 45, making the frame 19 cells wide with 17
    // inside; rows 6 and 7 lie between the borders.
    DrawBox(con, 27, 18, 1);
    EXPECT_EQ(RowText(con.screen, 5, 27, 19), "\xC9" + std::string(17, '\xCD') + "\xBB");
    EXPECT_EQ(RowText(con.screen, 6, 27, 19), "\xBA" + std::string(17, ' ') + "\xBA");
    EXPECT_EQ(RowText(con.screen, 7, 45, 1), "\xBA");
    EXPECT_EQ(RowText(con.screen, 8, 27, 19), "\xC8" + std::string(17, '\xCD') + "\xBC");
    EXPECT_EQ(CellAt(con.screen, 6, 30).attr, 119);
    EXPECT_EQ(CellAt(con.screen, 5, 27).attr, 113);
    EXPECT_EQ(RowText(con.screen, 9, 27, 19), std::string(19, ' '));
    EXPECT_EQ(CellAt(con.screen, 9, 27).attr, 7) << "nothing below the frame";
}

}  // namespace ts
