#include "ui/console.h"
#include "ui/keys.h"

namespace ts {

namespace {

// Overwrite shows an underline, insert a full block; the monochrome cell is
// 14 scan lines high.
void OverwriteShape(Screen& s, int& start, int& end) {
    if (DetectDisplayKind(s) == DisplayKind::Monochrome) {
        start = 11;
        end = 12;
    } else {
        start = 6;
        end = 7;
    }
}

}  // namespace

int FieldEditor(Console& con, std::string& field, int row, int col, int attr) {
    Screen& s = con.screen;
    const CursorState saved = SaveCursor(s);
    if (field.empty()) {
        RestoreCursor(s, saved);
        return KeyEnter;
    }
    const int last = static_cast<int>(field.size()) - 1;
    int index = 0;
    bool insertMode = false;
    int start = 0, end = 0;
    OverwriteShape(s, start, end);
    for (;;) {
        s.cursor.row = row;
        s.cursor.col = col + index;
        PrintAt(s, field, row, col, attr);
        s.cursor.start = start;
        s.cursor.end = end;
        bool redraw = false;
        while (!redraw) {
            int key = 0;
            while (key == 0) key = con.terminal->WaitForKey(s);
            if (key == KeyEnter || key == KeyEsc) {
                RestoreCursor(s, saved);
                return key;
            }
            if (key == KeyMetaS)
                key = 0xA2;  // the letter o acute, which is also how some terminals send Alt+S
            if (key == KeyCtrlA)
                key = KeyHome;
            if (key == KeyCtrlE)
                key = KeyEnd;
            if (key >= 32 && key <= 255) {
                if (insertMode)
                    for (int i = last; i > index; --i) field[i] = field[i - 1];
                field[index] = static_cast<char>(key);
                if (index != last)
                    ++index;
                redraw = true;
            } else if (key == KeyBackspace) {
                if (index > 0) {
                    --index;
                    field.erase(index, 1);
                    field.push_back(' ');
                    redraw = true;
                }
            } else if (key == KeyLeft) {
                if (index > 0) {
                    --index;
                    redraw = true;
                }
            } else if (key == KeyRight) {
                if (index < last)
                    ++index;
                redraw = true;
            } else if (key == KeyHome) {
                index = 0;
                redraw = true;
            } else if (key == KeyEnd) {
                index = last;
                while (field[index] == ' ' && index > 0) --index;
                if (index < last && (index > 0 || field[0] != ' '))
                    ++index;
                redraw = true;
            } else if (key == KeyIns) {
                insertMode = !insertMode;
                start += insertMode ? -6 : 6;
                redraw = true;
            } else if (key == KeyDel) {
                field.erase(index, 1);
                field.push_back(' ');
                redraw = true;
            } else if (key == KeyCtrlU) {
                field.assign(field.size(), ' ');
                index = 0;
                redraw = true;
            } else if (key == KeyCtrlK) {
                field.replace(index, field.size() - index, field.size() - index, ' ');
                redraw = true;
            } else if (key == KeyCtrlW) {
                // The word before the cursor and the blanks after it.
                int from = index;
                while (from > 0 && field[from - 1] == ' ') --from;
                while (from > 0 && field[from - 1] != ' ') --from;
                field.erase(from, index - from);
                field.append(index - from, ' ');
                index = from;
                redraw = true;
            }
        }
    }
}

}  // namespace ts
