#pragma once
// Key codes: 0 no key, 1 to 255 a code page 437 character, the negative scan
// code for a key without a character.

namespace ts {

enum KeyCode : int {
    KeyNone = 0,
    KeyBackspace = 8,
    KeyEnter = 13,
    KeyEsc = 27,
    KeySpace = 32,
    KeyHome = -71,
    KeyUp = -72,
    KeyPgUp = -73,
    KeyLeft = -75,
    KeyRight = -77,
    KeyEnd = -79,
    KeyDown = -80,
    KeyPgDn = -81,
    KeyIns = -82,
    KeyDel = -83,
    KeyAltP = -25,
    KeyAltS = -31,
    KeyAltM = -50,
    // Alt sent as a meta character (the high bit set: U+00F0, U+00F3 and
    // U+00ED in a UTF-8 terminal). The browser takes them as Alt+P, Alt+S and
    // Alt+M; a field takes the last two as the letters they also are.
    KeyMetaP = -0x1F0,
    KeyMetaS = -0x1F3,
    KeyMetaM = -0x1ED,  // U+00ED, i acute: Alt+M, the map of the results
    // The mouse wheel, a notch at a time.
    KeyWheelUp = -0x200,
    KeyWheelDown = -0x201,
    // Readline keys in the fields.
    KeyCtrlA = 1,
    KeyCtrlE = 5,
    KeyCtrlK = 11,
    KeyCtrlU = 21,
    KeyCtrlW = 23,
};

// A click of the left button on a grid cell, as one key code.
constexpr int KeyClickBase = -0x1000;
inline int ClickKey(int row, int col) {
    return KeyClickBase - ((row - 1) * 80 + (col - 1));
}
// True for a click code; sets the cell (rows and columns from 1).
inline bool IsClick(int key, int& row, int& col) {
    const int cell = KeyClickBase - key;
    if (cell < 0 || cell >= 25 * 80)
        return false;
    row = cell / 80 + 1;
    col = cell % 80 + 1;
    return true;
}

// The scan code of a letter key, for Alt combinations (Alt+S is -31).
int AltKeyFor(int letter);

// What a key asks of a list, a menu or the results alike: the arrows and the
// paging keys, their keypad digits (the keypad without Num Lock), the wheel.
enum class ListMove { None, Up, Down, PageUp, PageDown, Home, End };
struct ListKey {
    ListMove move = ListMove::None;
    int steps = 1;        // a notch of the wheel is several
    bool wheel = false;
};
// wheelSteps: how many Up or Down a notch of the wheel stands for.
ListKey ListKeyFor(int key, int wheelSteps);

}  // namespace ts
