/*
 * Small helpers over one Console: they draw on its screen with colours from its table, and take
 * keys and make sounds through its terminal. WaitKey alone records the key in LastKey and
 * EscPressed.
 */
#include "ui/console.h"

#include "ui/keys.h"

namespace ts {

void Print(Console& con, const std::string& text, int row, int col, int entry) {
    PrintAt(con.screen, text, row, col, con.Colour(entry));
}

int ReadKey(Console& con) {
    return con.terminal->PollKey();
}

int WaitKey(Console& con) {
    con.EscPressed = false;
    int key = 0;
    while (key == 0) key = con.terminal->WaitForKey(con.screen);
    con.LastKey = key;
    if (key == KeyEsc)
        con.EscPressed = true;
    // Every code above 96 drops by 32, not just letters: 'a' (97) becomes 65 and '{' (123) becomes
    // '['. Negative codes, such as arrows and clicks, pass unchanged.
    if (con.LastKey > 96)
        con.LastKey -= 32;
    return con.LastKey;
}

void Tone(Console& con, int hz, int ticks) {
    if (hz < 37)
        return;
    con.terminal->Sound(hz, ticks);
}

void Chirp(Console& con) {
    con.terminal->Present(con.screen);
    Tone(con, 30000, 1);
    Tone(con, 349, 1);
    Tone(con, 20000, 2);
    Tone(con, 247, 6);
    while (ReadKey(con) != 0) {
    }
}

void DrawBox(Console& con, int left, int span, int extra) {
    // The frame is span + 1 columns wide with extra + 1 rows inside: extra 9 gives rows 6 to 15
    // and the bottom border on 16. span must be at least 1, or the rule's length goes below zero.
    ClearRegion(con.screen, 0, 0, 119, left, left + span, 5, extra + 7);
    const std::string rule(span - 1, '\xCD');
    Print(con, "\xC9" + rule + "\xBB", 5, left, MenuBox);
    for (int row = 6; row <= extra + 6; ++row) {
        Print(con, "\xBA", row, left, MenuBox);
        Print(con, "\xBA", row, left + span, MenuBox);
    }
    Print(con, "\xC8" + rule + "\xBC", extra + 7, left, MenuBox);
}

}  // namespace ts
