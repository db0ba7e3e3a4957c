#include <gtest/gtest.h>

#include "tests/support/script_terminal.h"
#include "ui/console.h"
#include "ui/keys.h"

namespace ts {

using test::ScriptTerminal;

namespace {

struct EditCase {
    const char* field;
    std::vector<int> keys;  // Enter is added at the end
    const char* expected;
    int cursorIndex;  // where the cursor stood at the last redraw
};

template <size_t N>
void RunEditCases(const EditCase (&cases)[N]) {
    for (const auto& c : cases) {
        ScriptTerminal term;
        Console con;
        con.terminal = &term;
        term.keys.assign(c.keys.begin(), c.keys.end());
        term.keys.push_back(KeyEnter);
        std::string field = c.field;
        int lastCol = 0;
        term.onWait = [&](const Screen& s) { lastCol = s.cursor.col; };
        EXPECT_EQ(FieldEditor(con, field, 11, 30, 112), KeyEnter);
        EXPECT_EQ(field, c.expected) << c.field;
        EXPECT_EQ(lastCol - 30, c.cursorIndex) << c.field;
    }
}

}  // namespace

// Every key of the editor's table, in both modes, from a known field.
TEST(FieldEditor, EditsByItsKeyTable) {
    const EditCase cases[] = {
        {"  ", {'1', '2', '3'}, "13", 1},
        {"ABC ", {KeyIns, 'X'}, "XABC", 1},
        {"ABCD", {KeyIns, 'X'}, "XABC", 1},
        {"ABCD", {KeyRight, KeyRight, KeyBackspace}, "ACD ", 1},
        {"ABCD", {KeyBackspace}, "ABCD", 0},
        {"ABCD", {KeyRight, KeyDel}, "ACD ", 1},
        {"ABCD", {KeyEnd, KeyDel}, "ABC ", 3},
        {"AB  ", {KeyEnd}, "AB  ", 2},
        {"ABCD", {KeyEnd}, "ABCD", 3},
        {"    ", {KeyEnd}, "    ", 0},
        {"A   ", {KeyEnd}, "A   ", 1},
        {"ABCD", {KeyLeft}, "ABCD", 0},
        {"ABCD", {KeyEnd, KeyRight}, "ABCD", 3},
        {"ABCD", {KeyEnd, KeyHome, 'z'}, "zBCD", 1},
        {"ABCD", {9, 1, KeyUp, KeyAltS, 'q'}, "qBCD", 1},
        {"AB  ", {KeyIns, KeyIns, 'x'}, "xB  ", 1},
        // Readline keys: Ctrl+A and Ctrl+E to the ends, Ctrl+U clears, Ctrl+K
        // cuts to the end, Ctrl+W the word before the cursor.
        {"ABCD", {KeyEnd, KeyCtrlA, 'z'}, "zBCD", 1},
        {"AB  ", {KeyCtrlE, 'z'}, "ABz ", 3},
        {"Springfield ", {KeyCtrlU, 'B', 'o', 's'}, "Bos         ", 3},
        {"Springfield ", {KeyRight, KeyRight, KeyCtrlK}, "Sp          ", 2},
        {"New York  ", {KeyCtrlE, KeyCtrlW}, "New       ", 4},
        {"New York  ", {KeyCtrlE, KeyCtrlW, KeyCtrlW}, "          ", 0},
        {"AB  ",
         {KeyHome, KeyMetaS},
         "\xA2"
         "B  ",
         1},
    };
    RunEditCases(cases);
}

// A field opened on earlier text: a character typed first replaces the text,
// an editing key first (arrows, Home, End, Ins, Del, Backspace) keeps it.
TEST(FieldEditor, TypingFirstReplacesEarlierText) {
    const EditCase cases[] = {
        {"Jeffersonville", {'B', 'o', 'u', 'l', 'd', 'e', 'r'}, "Boulder       ", 7},
        {"ABCD", {'x'}, "x   ", 1},
        {"AB  ", {KeyMetaS}, "\xA2   ", 1},
        {"AB  ", {KeyMetaM}, "\xA1   ", 1},
        {"ABCD", {KeyRight, 'x'}, "AxCD", 2},
        {"ABCD", {KeyLeft, 'x'}, "xBCD", 1},
        {"ABCD", {KeyHome, 'x', 'y'}, "xyCD", 2},
        {"AB  ", {KeyEnd, 'x'}, "ABx ", 3},
        {"ABCD", {KeyIns, 'x'}, "xABC", 1},
        {"ABCD", {KeyDel, 'x'}, "xCD ", 1},
        {"ABCD", {KeyBackspace, 'x'}, "xBCD", 1},
        {"    ", {'x', 'y'}, "xy  ", 2},
    };
    RunEditCases(cases);
}

// Esc ends like Enter and keeps the typing; the cursor is shown only while editing.
TEST(FieldEditor, EscKeepsTextAndCursorComesBack) {
    ScriptTerminal term;
    Console con;
    con.terminal = &term;
    con.screen.cursor = {1, 1, 6 | CursorHiddenBit, 7};
    term.Type("ab\x1b");
    std::string field(5, ' ');
    EXPECT_EQ(FieldEditor(con, field, 14, 30, 112), KeyEsc);
    EXPECT_EQ(field, "ab   ");
    EXPECT_EQ(con.screen.cursor, (CursorState{1, 1, 6 | CursorHiddenBit, 7}));
    EXPECT_EQ(RowText(con.screen, 14, 30, 5), "ab   ");
    EXPECT_EQ(CellAt(con.screen, 14, 30).attr, 112);
}

// Overwrite shows an underline and insert a block, by display kind.
TEST(FieldEditor, CursorShapesByMode) {
    for (bool mono : {false, true}) {
        ScriptTerminal term;
        Console con;
        con.screen.monochromeAdapter = mono;
        std::vector<std::pair<int, int>> seen;
        term.onWait = [&](const Screen& s) { seen.emplace_back(s.cursor.start, s.cursor.end); };
        con.terminal = &term;
        term.Press({KeyIns, KeyIns, KeyEnter});
        std::string field = "ab";
        FieldEditor(con, field, 1, 1, 7);
        const int s0 = mono ? 11 : 6, e0 = mono ? 12 : 7;
        EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{s0, e0}, {s0 - 6, e0}, {s0, e0}}));
    }
}

}  // namespace ts
