#pragma once
// The console: the screen grid, the colour table every element draws with, the
// keyboard cells, the speaker. One per program; tests make fresh ones.
#include <cstdint>
#include <string>

#include "ui/screen.h"
#include "ui/terminal.h"

namespace ts {

// The ten ColourTable entries by the role they play on the screen.
enum ColourRole : int {
    HeaderText = 1,
    HeaderKey = 2,
    MenuBox = 3,
    WorkArea = 4,
    InputField = 5,
    StatusLine = 6,
    WarningLine = 7,
    MatchNumber = 8,
    MenuBar = 9,
    BusyNotice = 10,
};

struct Console {
    Screen screen;
    Terminal* terminal = nullptr;
    int16_t ColourTable[11] = {0};
    int LastKey = 0;
    bool EscPressed = false;

    int Colour(int entry) const { return ColourTable[entry]; }
};

// Writes text at (row, col) in a ColourTable entry.
void Print(Console& con, const std::string& text, int row, int col, int entry);

// Non-blocking: the next key, or 0.
int ReadKey(Console& con);
// Blocks for a key; upper-cases codes above 96 and notes Esc.
int WaitKey(Console& con);
// The warning sound, then every key typed ahead is thrown away.
void Chirp(Console& con);
void Tone(Console& con, int hz, int ticks);

// Edits field in place at (row, col); returns 13 (Enter) or 27 (Esc).
int FieldEditor(Console& con, std::string& field, int row, int col, int attr);

// Double-line menu frame with its top border on row 5.
void DrawBox(Console& con, int left, int span, int extra);

}  // namespace ts
