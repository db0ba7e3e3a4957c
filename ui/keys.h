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
    // Alt sent as a meta character (the high bit set: U+00F0 and U+00F3 in a
    // UTF-8 terminal). The browser takes them as Alt+P and Alt+S; a field
    // takes the second as the letter it also is.
    KeyMetaP = -0x1F0,
    KeyMetaS = -0x1F3,
    // Readline keys in the fields.
    KeyCtrlA = 1,
    KeyCtrlE = 5,
    KeyCtrlK = 11,
    KeyCtrlU = 21,
    KeyCtrlW = 23,
};

// The scan code of a letter key, for Alt combinations (Alt+S is -31).
int AltKeyFor(int letter);

}  // namespace ts
