/*
 * Plain lookups from key codes, without state: a letter to its Alt code, and a key to the list
 * move it asks for.
 */
#include "ui/keys.h"

namespace ts {

int AltKeyFor(int letter) {
    // Scan codes of the letter keys on the PC keyboard, A to Z.
    static const int Scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (letter >= 'a' && letter <= 'z')
        letter -= 32;
    // Anything but a letter gives 0, the code for no key. 'm' becomes 'M', the thirteenth entry,
    // and returns -50, which is KeyAltM.
    if (letter < 'A' || letter > 'Z')
        return 0;
    return -Scan[letter - 'A'];
}

ListKey ListKeyFor(int key, int wheelSteps) {
    switch (key) {
        case KeyUp:
        case '8': return {ListMove::Up, 1, false};
        case KeyDown:
        case '2': return {ListMove::Down, 1, false};
        case KeyPgUp:
        case '9': return {ListMove::PageUp, 1, false};
        case KeyPgDn:
        case '3': return {ListMove::PageDown, 1, false};
        case KeyHome:
        case '7': return {ListMove::Home, 1, false};
        case KeyEnd:
        case '1': return {ListMove::End, 1, false};
        case KeyWheelUp: return {ListMove::Up, wheelSteps, true};
        case KeyWheelDown: return {ListMove::Down, wheelSteps, true};
        // Other keys give ListMove::None, so a caller tests move before it handles the key in its
        // own way.
        default: return {};
    }
}

}  // namespace ts
