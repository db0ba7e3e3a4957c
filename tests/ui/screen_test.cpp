#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ts {

namespace {

void FillRows(Screen& s) {
    for (int r = 1; r <= ScreenRows; ++r)
        PrintAt(s, std::string(80, static_cast<char>('A' + r - 1)), r, 1, 7);
}

}  // namespace

// Text goes into consecutive cells with the low byte of the attribute; the cursor stays.
TEST(PrintAt, WritesCellsAndLeavesTheCursor) {
    Screen s;
    s.cursor = {3, 4, 6, 7};
    PrintAt(s, std::string("a\x1B\x18", 3), 2, 10, 256 + 31);
    EXPECT_EQ(RowText(s, 2, 10, 3), std::string("a\x1B\x18"));
    EXPECT_EQ(CellAt(s, 2, 11).ch, 27) << "byte 27 is a glyph, not a control";
    EXPECT_EQ(CellAt(s, 2, 12).attr, 31);
    EXPECT_EQ(s.cursor, (CursorState{3, 4, 6, 7}));
    Screen before = s;
    PrintAt(s, "", 5, 5, 79);
    EXPECT_EQ(std::memcmp(before.cells, s.cells, sizeof s.cells), 0)
        << "empty text changes nothing";
}

// Past column 80 the text goes on at column 1 of the next row, and never outside the grid.
TEST(PrintAt, WrapsAndNeverWritesOutsideTheGrid) {
    Screen s;
    PrintAt(s, "XYZ", 3, 79, 7);
    EXPECT_EQ(RowText(s, 3, 79, 2), "XY");
    EXPECT_EQ(RowText(s, 4, 1, 1), "Z");
    PrintAt(s, "END", 25, 79, 7);
    EXPECT_EQ(RowText(s, 25, 79, 2), "EN");
    PrintAt(s, "neg", 1, -1, 7);  // starts before the grid: only what falls inside is written
    EXPECT_EQ(RowText(s, 1, 1, 2), "g ");
}

// Up, down and blank over the results area, attributes of the freed rows included.
TEST(ClearRegion, ScrollsAndBlanksOnlyItsRectangle) {
    Screen s;
    FillRows(s);
    ClearRegion(s, 1, 1, 4, 1, 80, 6, 24);
    EXPECT_EQ(RowText(s, 6)[0], 'G');  // row 7's text
    EXPECT_EQ(RowText(s, 23)[0], 'X');
    EXPECT_EQ(RowText(s, 24), std::string(80, ' '));
    EXPECT_EQ(CellAt(s, 24, 1).attr, 4);
    EXPECT_EQ(RowText(s, 5)[0], 'E');
    EXPECT_EQ(RowText(s, 25)[0], 'Y');

    FillRows(s);
    ClearRegion(s, 2, 1, 3, 1, 80, 6, 24);
    EXPECT_EQ(RowText(s, 6), std::string(80, ' '));
    EXPECT_EQ(RowText(s, 7)[0], 'F');
    EXPECT_EQ(RowText(s, 24)[0], 'W');

    FillRows(s);
    ClearRegion(s, 0, 0, 23, 10, 12, 6, 24);
    for (int r = 6; r <= 24; ++r) EXPECT_EQ(RowText(s, r, 10, 3), "   ");
    EXPECT_EQ(RowText(s, 6, 9, 1)[0], 'F');
    EXPECT_EQ(RowText(s, 6, 13, 1)[0], 'F');
}

// The cursor's hidden flag is bit 5 of the start line, as the PC keeps it.
TEST(Cursor, HideShowSaveRestore) {
    Screen s;
    s.cursor = {10, 20, 6, 7};
    const CursorState saved = SaveCursor(s);
    HideCursor(s);
    EXPECT_TRUE(CursorHidden(s.cursor));
    EXPECT_EQ(s.cursor.start & 0x1F, 6);
    const CursorState hidden = SaveCursor(s);
    s.cursor = {1, 1, 0, 7};
    RestoreCursor(s, hidden);
    EXPECT_TRUE(CursorHidden(s.cursor));
    ShowCursor(s);
    EXPECT_FALSE(CursorHidden(s.cursor));
    EXPECT_EQ(s.cursor, saved);
    ClearScreen(s);
    EXPECT_EQ(s.cursor.row, 1);
    EXPECT_EQ(s.cursor.col, 1);
    EXPECT_EQ(CellAt(s, 12, 40).attr, 7);
}

}  // namespace ts
