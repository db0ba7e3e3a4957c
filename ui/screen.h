#pragma once
// The 25 x 80 screen grid: one code page 437 byte and one PC attribute byte per
// cell, and a cursor. The grid plays the part of video memory; the terminal
// backend shows it.
#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

enum class DisplayKind { Colour, Monochrome };

// Cursor position and shape. As on the PC, bit 5 of the start line is the
// hidden flag; cells are 8 scan lines high in colour, 14 in monochrome.
struct CursorState {
    int row = 1;
    int col = 1;
    int start = 6;
    int end = 7;
    bool operator==(const CursorState&) const = default;
};
constexpr int CursorHiddenBit = 0x20;
inline bool CursorHidden(const CursorState& c) {
    return (c.start & CursorHiddenBit) != 0;
}

struct Screen {
    Cell cells[ScreenRows][ScreenCols];
    CursorState cursor;
    // Where the user's attention is while the cursor is hidden (the bar of a
    // menu, the top line of the results): the terminal leaves its cursor
    // there for screen readers and braille displays.
    int focusRow = 1;
    int focusCol = 1;
    // What the backend reports about the terminal; the kind is taken from it
    // on the first print and kept for the run.
    bool monochromeAdapter = false;
    // The terminal shows ASCII and its own line drawing only (no UTF-8, or a
    // VT100): pictures drawn in half blocks take a coarser form.
    bool narrowGlyphs = false;
    bool kindDetected = false;
    DisplayKind kind = DisplayKind::Colour;
};

// The display kind, detected once on first use.
DisplayKind DetectDisplayKind(Screen& s);

// Rows and columns are counted from 1. A text running past column 80 goes on
// at column 1 of the next row; nothing is written outside the grid.
void PrintAt(Screen& s, std::string_view text, int row, int col, int attr);
void PrintAtPlain(Screen& s, std::string_view text, int row, int col);

// Direction 2 scrolls down, any other direction up; 0 lines blanks the whole
// rectangle.
void ClearRegion(Screen& s, int direction, int lines, int attr, int left, int right, int top,
                 int bottom);
void ClearScreen(Screen& s);

CursorState SaveCursor(const Screen& s);
void RestoreCursor(Screen& s, const CursorState& state);
void HideCursor(Screen& s);
void ShowCursor(Screen& s);

// Test and backend helpers: the characters of a row (1-based) as bytes, and
// one cell.
std::string RowText(const Screen& s, int row, int col = 1, int width = ScreenCols);
inline const Cell& CellAt(const Screen& s, int row, int col) {
    return s.cells[row - 1][col - 1];
}

}  // namespace ts
