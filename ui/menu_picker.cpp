#include "ui/menu_picker.h"

#include <algorithm>

#include "common/text.h"
#include "ui/keys.h"

namespace ts {

namespace {

constexpr char CheckMark = '\xFB';

void DrawItem(Console& con, const std::string& item, int row, int left, int width, bool bar) {
    Print(con, PadTo(item, width), row, left, bar ? MenuBar : MenuBox);
}

}  // namespace

void HelpLine(Console& con, const Tables& tab, int k) {
    Print(con, PadTo("  " + tab.TypeDescriptions[k], 80), 25, 1, StatusLine);
}

void ListPainter(Console& con, const std::string* items, int left, int width, int rows, int first,
                 int highlight, int count) {
    int row = 6;
    for (int i = first; i <= count && row <= rows + 5; ++i, ++row)
        DrawItem(con, items[i], row, left, width, row == highlight + 5);
    for (; row <= rows + 5; ++row) Print(con, std::string(width, ' '), row, left, MenuBox);
}

void ArrowHint(Console& con) {
    Print(con, "Use \x18 and \x19 to make your selection, then press", 3, 3, HeaderText);
    Print(con, "\x18", 3, 7, HeaderKey);
    Print(con, "\x19", 3, 13, HeaderKey);
    Print(con, EnterSymbol, 3, 50, HeaderKey);
}

void SelectedLine(Console& con, const Tables& tab, MenuState& menu) {
    Print(con, "Selected:" + std::string(71, ' '), 25, 1, StatusLine);
    std::string s;
    for (int k = 1; k <= tab.StateListCount; ++k)
        if (tab.TickFlags[k] != 0)
            s.append(" ").append(tab.StateAbbreviation[k]);
    menu.SelectedStatesText = s;
    if (s.size() > 69)
        s = s.substr(0, 69) + ".";
    Print(con, s, 25, 11, StatusLine);
}

void TicksToFlags(Tables& tab) {
    for (int i = 1; i <= tab.StateListCount; ++i) {
        tab.SearchFlags[i] = tab.TickFlags[i];
        tab.StateDisplayName[i][0] = tab.TickFlags[i] ? CheckMark : ' ';
    }
}

void MaskToTicks(Tables& tab, const MenuState& menu) {
    // The mask is in StateTable order; the list's entries say where they stand.
    for (int i = 1; i <= tab.StateListCount; ++i) {
        const size_t at = static_cast<size_t>(tab.StateIndex[i] > 0 ? tab.StateIndex[i] : i);
        tab.TickFlags[i] = (at <= menu.GroupMask.size() && menu.GroupMask[at - 1] == '1') ? -1 : 0;
    }
}

MenuKind MenuKindFor(int count) {
    switch (count) {
        case 8:
        case 2: return MenuKind::Described;
        case 7: return MenuKind::GroupMasks;
        default:
            return count >= StateCount && count <= StateTableSize ? MenuKind::StateList
                                                                  : MenuKind::Plain;
    }
}

namespace {

// A menu while it is up: its items, where the bar is, what it does.
struct MenuView {
    Console& con;
    Tables& tab;
    MenuState& menu;
    const MenuLayout& layout;
    std::string* items;
    int& sel;
    MenuKind kind;
    int barRow;

    int TopItem() const { return sel - (barRow - 6); }
    int BottomItem() const { return sel + (layout.lastRow - barRow); }
    void Draw(int item, int row, bool bar) const {
        DrawItem(con, items[item], row, layout.left, layout.width, bar);
    }
};

// Row 25 and the ticks follow the item under the bar.
void Describe(MenuView& v) {
    if (v.kind == MenuKind::Described) {
        HelpLine(v.con, v.tab, v.sel);
    } else if (v.kind == MenuKind::GroupMasks) {
        v.menu.GroupMask = StateGroupMask[v.sel];
        MaskToTicks(v.tab, v.menu);
        SelectedLine(v.con, v.tab, v.menu);
    }
}

// The list drawn again from the selected item, which goes to the top row.
void Repaint(MenuView& v) {
    ListPainter(v.con, v.items, v.layout.left, v.layout.width, 18, v.sel, 1, v.layout.count);
    v.barRow = 6;
}

void MoveBar(MenuView& v, int step) {
    v.sel += step;
    v.barRow += step;
    v.Draw(v.sel, v.barRow, true);
    v.Draw(v.sel - step, v.barRow - step, false);
}

void BarDown(MenuView& v) {
    const MenuLayout& l = v.layout;
    if (v.sel >= l.count) {
        Chirp(v.con);
    } else if (v.barRow < l.lastRow) {
        MoveBar(v, +1);
    } else {
        // At the bottom row the list scrolls up under the bar.
        ClearRegion(v.con.screen, 1, 1, v.con.Colour(MenuBox), l.left, l.left + l.width - 1, 6,
                    l.lastRow - 1);
        v.Draw(v.sel, l.lastRow - 1, false);
        ++v.sel;
        v.barRow = l.lastRow;
        v.Draw(v.sel, l.lastRow, true);
    }
}

void BarUp(MenuView& v) {
    const MenuLayout& l = v.layout;
    if (v.sel <= 1) {
        Chirp(v.con);
    } else if (v.barRow > 6) {
        MoveBar(v, -1);
    } else {
        // At the top row the list scrolls down under the bar.
        ClearRegion(v.con.screen, 2, 1, v.con.Colour(MenuBox), l.left, l.left + l.width - 1, 7,
                    l.lastRow);
        v.Draw(v.sel, 7, false);
        v.barRow = 6;
        --v.sel;
        v.Draw(v.sel, 6, true);
    }
}

// Page, Home and End move the selection and draw the list from it, or warn
// when the list is already there.
void Jump(MenuView& v, bool allowed, int to) {
    if (!allowed) {
        Chirp(v.con);
        return;
    }
    v.sel = to;
    Repaint(v);
}

void MoveInList(MenuView& v, ListMove move) {
    const int count = v.layout.count;
    switch (move) {
        case ListMove::Down: BarDown(v); break;
        case ListMove::Up: BarUp(v); break;
        case ListMove::PageDown: Jump(v, v.BottomItem() < count, v.BottomItem()); break;
        case ListMove::PageUp: Jump(v, v.TopItem() > 1, std::max(1, v.TopItem() - 18)); break;
        case ListMove::Home: Jump(v, v.TopItem() > 1, 1); break;
        case ListMove::End: Jump(v, v.BottomItem() < count, count - 9); break;
        case ListMove::None: break;
    }
}

// A click moves the bar to the item clicked; a click on the item under the
// bar chooses it (true).
bool Click(MenuView& v, int row, int col) {
    const MenuLayout& l = v.layout;
    const int item = v.TopItem() + (row - 6);
    if (row < 6 || row > l.lastRow || col < l.left || col >= l.left + l.width || item > l.count)
        return false;
    if (item == v.sel)
        return true;
    v.Draw(v.sel, v.barRow, false);
    v.sel = item;
    v.barRow = row;
    v.Draw(v.sel, v.barRow, true);
    Describe(v);
    return false;
}

// The Space bar ticks the state under the bar; true when that ends the menu.
bool TickState(MenuView& v) {
    if (v.kind != MenuKind::StateList)
        return false;
    int16_t& tick = v.tab.TickFlags[v.sel];
    tick = tick ? 0 : -1;
    v.items[v.sel][0] = tick ? CheckMark : ' ';
    Print(v.con, v.items[v.sel].substr(0, 1), v.barRow, 49, HeaderText);
    SelectedLine(v.con, v.tab, v.menu);
    if (!v.layout.spaceEnds)
        return false;
    TicksToFlags(v.tab);
    return true;
}

// A capital letter brings up the first item whose name begins with it.
void LetterJump(MenuView& v, int key) {
    int found = 0;
    for (int i = 1; i <= v.layout.count && found == 0; ++i)
        if (v.items[i].size() > 2 && static_cast<unsigned char>(v.items[i][2]) == key)
            found = i;
    Jump(v, found != 0, found);
}

}  // namespace

void MenuPicker(Console& con, Tables& tab, MenuState& menu, const MenuLayout& layout,
                std::string* items, int& sel) {
    MenuView v{con, tab, menu, layout, items, sel, MenuKindFor(layout.count), layout.barStart + 5};
    Describe(v);
    for (;;) {
        con.screen.focusRow = v.barRow;
        con.screen.focusCol = layout.left;
        int key = WaitKey(con);
        int clickRow = 0, clickCol = 0;
        if (IsClick(key, clickRow, clickCol)) {
            if (!Click(v, clickRow, clickCol))
                continue;
            key = con.LastKey = KeyEnter;
        }
        const ListKey list = ListKeyFor(key, 1);
        if (list.move != ListMove::None) {
            MoveInList(v, list.move);
        } else if (key == KeySpace) {
            if (TickState(v))
                return;
        } else if (key == KeyEnter) {
            if (v.kind == MenuKind::GroupMasks || v.kind == MenuKind::StateList)
                TicksToFlags(tab);
            return;
        } else if (key == KeyEsc) {
            return;
        } else if (key >= 'A' && key <= 'Z') {
            LetterJump(v, key);
        }
        Describe(v);
    }
}

}  // namespace ts
