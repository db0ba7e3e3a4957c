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

// A field while it is edited: its text, the cursor's index, the mode.
struct FieldEdit {
    std::string& field;
    int last;
    int index = 0;
    bool insertMode = false;
    // The field opened on earlier text and no key has been pressed yet: a
    // character typed first replaces that text instead of overwriting its
    // first letters ("Boulder" over "Jeffersonville" is no "Boulderonville").
    bool untouched = false;
};

void TypeCharacter(FieldEdit& e, int key) {
    if (e.insertMode)
        for (int i = e.last; i > e.index; --i) e.field[i] = e.field[i - 1];
    e.field[e.index] = static_cast<char>(key);
    if (e.index != e.last)
        ++e.index;
}

// End goes past the last character that is not a blank.
void ToEnd(FieldEdit& e) {
    std::string& f = e.field;
    e.index = e.last;
    while (f[e.index] == ' ' && e.index > 0) --e.index;
    if (e.index < e.last && (e.index > 0 || f[0] != ' '))
        ++e.index;
}

// The text from the cursor on moves one place left, a blank filling the end.
void DeleteAt(FieldEdit& e, int at) {
    e.field.erase(at, 1);
    e.field.push_back(' ');
}

// The word before the cursor and the blanks after it.
void DeleteWordBefore(FieldEdit& e) {
    std::string& f = e.field;
    int from = e.index;
    while (from > 0 && f[from - 1] == ' ') --from;
    while (from > 0 && f[from - 1] != ' ') --from;
    f.erase(from, e.index - from);
    f.append(e.index - from, ' ');
    e.index = from;
}

// One key's edit; false when it changed nothing to show.
bool EditField(FieldEdit& e, int key) {
    std::string& f = e.field;
    const bool first = e.untouched;
    e.untouched = false;
    if (key >= 32 && key <= 255) {
        if (first)
            f.assign(f.size(), ' ');
        TypeCharacter(e, key);
        return true;
    }
    switch (key) {
        case KeyBackspace:
            if (e.index == 0)
                return false;
            DeleteAt(e, --e.index);
            return true;
        case KeyLeft:
            if (e.index == 0)
                return false;
            --e.index;
            return true;
        case KeyRight:
            if (e.index < e.last)
                ++e.index;
            return true;
        case KeyCtrlA:
        case KeyHome: e.index = 0; return true;
        case KeyCtrlE:
        case KeyEnd: ToEnd(e); return true;
        case KeyIns: e.insertMode = !e.insertMode; return true;
        case KeyDel: DeleteAt(e, e.index); return true;
        case KeyCtrlU:
            f.assign(f.size(), ' ');
            e.index = 0;
            return true;
        case KeyCtrlK: f.replace(e.index, f.size() - e.index, f.size() - e.index, ' '); return true;
        case KeyCtrlW: DeleteWordBefore(e); return true;
        default: return false;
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
    FieldEdit e{field, static_cast<int>(field.size()) - 1};
    e.untouched = field.find_first_not_of(' ') != std::string::npos;
    int start = 0, end = 0;
    OverwriteShape(s, start, end);
    for (;;) {
        s.cursor.row = row;
        s.cursor.col = col + e.index;
        PrintAt(s, field, row, col, attr);
        // Insert mode shows a full block, six scan lines taller.
        s.cursor.start = e.insertMode ? start - 6 : start;
        s.cursor.end = end;
        for (;;) {
            int key = 0;
            while (key == 0) key = con.terminal->WaitForKey(s);
            if (key == KeyEnter || key == KeyEsc) {
                RestoreCursor(s, saved);
                return key;
            }
            if (key == KeyMetaS)
                key = 0xA2;  // the letter o acute, which is also how some terminals send Alt+S
            if (key == KeyMetaM)
                key = 0xA1;  // i acute, also Alt+M
            if (EditField(e, key))
                break;
        }
    }
}

}  // namespace ts
