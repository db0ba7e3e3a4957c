/*
 * Draws into an in-memory grid and its cursor; what is drawn shows only once a caller presents the
 * Screen. Callers count from 1, the cell array from 0. PrintAt and ClearRegion clip to the grid,
 * while RowText needs a valid row and starting column.
 */
#include "ui/screen.h"

#include <algorithm>

namespace ts {

DisplayKind DetectDisplayKind(Screen& s) {
    // Latched on first use, so monochromeAdapter must be set before the first non-empty print.
    if (!s.kindDetected) {
        s.kind = s.monochromeAdapter ? DisplayKind::Monochrome : DisplayKind::Colour;
        s.kindDetected = true;
    }
    return s.kind;
}

void PrintAt(Screen& s, std::string_view text, int row, int col, int attr) {
    if (text.empty())
        return;
    DetectDisplayKind(s);
    const auto a = static_cast<uint8_t>(attr & 0xFF);
    // One running offset gives the wrap: row 2, column 80 is 159, and the next character, at 160,
    // lands on row 3, column 1.
    long pos = static_cast<long>(row - 1) * ScreenCols + (col - 1);
    for (char c : text) {
        if (pos >= 0 && pos < ScreenRows * ScreenCols) {
            Cell& cell = s.cells[pos / ScreenCols][pos % ScreenCols];
            cell.ch = static_cast<uint8_t>(c);
            cell.attr = a;
        }
        // Advances for dropped characters too, so text starting before the grid still shows its
        // tail in place.
        ++pos;
    }
}

void PrintAtPlain(Screen& s, std::string_view text, int row, int col) {
    PrintAt(s, text, row, col, 7);
}

void ClearRegion(Screen& s, int direction, int lines, int attr, int left, int right, int top,
                 int bottom) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, ScreenCols);
    bottom = std::min(bottom, ScreenRows);
    if (left > right || top > bottom)
        return;
    const Cell blank{' ', static_cast<uint8_t>(attr & 0xFF)};
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height)
        lines = height;
    auto copyRow = [&](int from, int to) {
        for (int c = left; c <= right; ++c) s.cells[to - 1][c - 1] = s.cells[from - 1][c - 1];
    };
    auto blankRow = [&](int r) {
        for (int c = left; c <= right; ++c) s.cells[r - 1][c - 1] = blank;
    };
    if (lines == height) {
        for (int r = top; r <= bottom; ++r) blankRow(r);
    } else if (direction == 2) {
        // Copies from the bottom up so each source row is read before it is overwritten: with rows
        // 1 to 5 and 2 lines, 3 goes to 5, 2 to 4, 1 to 3. Scrolling up needs the opposite order.
        for (int r = bottom; r >= top + lines; --r) copyRow(r - lines, r);
        for (int r = top; r < top + lines; ++r) blankRow(r);
    } else {
        for (int r = top; r <= bottom - lines; ++r) copyRow(r + lines, r);
        for (int r = bottom - lines + 1; r <= bottom; ++r) blankRow(r);
    }
}

void ClearScreen(Screen& s) {
    for (auto& row : s.cells)
        for (auto& cell : row) cell = Cell{' ', 7};
    s.cursor.row = 1;
    s.cursor.col = 1;
}

CursorState SaveCursor(const Screen& s) {
    return s.cursor;
}

void RestoreCursor(Screen& s, const CursorState& state) {
    s.cursor = state;
}

void HideCursor(Screen& s) {
    s.cursor.start |= CursorHiddenBit;
}

void ShowCursor(Screen& s) {
    // Keeps the low five bits, dropping the hidden flag: 0x26 becomes 6.
    s.cursor.start &= 0x1F;
}

std::string RowText(const Screen& s, int row, int col, int width) {
    std::string out;
    for (int c = col; c < col + width && c <= ScreenCols; ++c)
        out.push_back(static_cast<char>(s.cells[row - 1][c - 1].ch));
    return out;
}

}  // namespace ts
