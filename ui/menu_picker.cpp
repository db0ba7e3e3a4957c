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
    std::string s = SelectedStatesText([&](int i) { return tab.TickFlags[i] != 0; });
    menu.SelectedStatesText = s;
    if (s.size() > 69)
        s = s.substr(0, 69) + ".";
    Print(con, s, 25, 11, StatusLine);
}

void TicksToFlags(Tables& tab) {
    for (int i = 1; i <= StateCount; ++i) {
        tab.SearchFlags[i] = tab.TickFlags[i];
        tab.StateDisplayName[i][0] = tab.TickFlags[i] ? CheckMark : ' ';
    }
}

void MaskToTicks(Tables& tab, const MenuState& menu) {
    for (int i = 1; i <= StateCount; ++i)
        tab.TickFlags[i] =
            (static_cast<size_t>(i) <= menu.GroupMask.size() && menu.GroupMask[i - 1] == '1') ? -1
                                                                                              : 0;
}

MenuKind MenuKindFor(int count) {
    switch (count) {
        case 8:
        case 2: return MenuKind::Described;
        case 7: return MenuKind::StateGroups;
        case StateCount: return MenuKind::StateList;
        default: return MenuKind::Plain;
    }
}

void MenuPicker(Console& con, Tables& tab, MenuState& menu, const MenuLayout& layout,
                std::string* items, int& sel) {
    const int count = layout.count, lastRow = layout.lastRow, left = layout.left,
              width = layout.width;
    const MenuKind kind = MenuKindFor(count);
    int barRow = layout.barStart + 5;
    auto describe = [&] {
        if (kind == MenuKind::Described) {
            HelpLine(con, tab, sel);
        } else if (kind == MenuKind::StateGroups) {
            menu.GroupMask = StateGroupMask[sel];
            MaskToTicks(tab, menu);
            SelectedLine(con, tab, menu);
        }
    };
    auto repaint = [&] {
        ListPainter(con, items, left, width, 18, sel, 1, count);
        barRow = 6;
    };
    auto moveBar = [&](int step) {
        sel += step;
        barRow += step;
        DrawItem(con, items[sel], barRow, left, width, true);
        DrawItem(con, items[sel - step], barRow - step, left, width, false);
    };
    describe();
    for (;;) {
        con.screen.focusRow = barRow;
        con.screen.focusCol = left;
        int key = WaitKey(con);
        const int topItem = sel - (barRow - 6);
        const int bottomItem = sel + (lastRow - barRow);
        // The wheel moves the bar; a click moves it to the item clicked, and a
        // click on the item under the bar chooses it.
        if (key == KeyWheelUp)
            key = KeyUp;
        if (key == KeyWheelDown)
            key = KeyDown;
        int clickRow = 0, clickCol = 0;
        if (IsClick(key, clickRow, clickCol)) {
            const int item = topItem + (clickRow - 6);
            if (clickRow < 6 || clickRow > lastRow || clickCol < left || clickCol >= left + width ||
                item > count)
                continue;
            if (item == sel) {
                key = con.LastKey = KeyEnter;
            } else {
                DrawItem(con, items[sel], barRow, left, width, false);
                sel = item;
                barRow = clickRow;
                DrawItem(con, items[sel], barRow, left, width, true);
                describe();
                continue;
            }
        }
        switch (key) {
            case KeyDown:
            case '2':
                if (sel >= count) {
                    Chirp(con);
                } else if (barRow < lastRow) {
                    moveBar(+1);
                } else {
                    ClearRegion(con.screen, 1, 1, con.Colour(MenuBox), left, left + width - 1, 6,
                                lastRow - 1);
                    DrawItem(con, items[sel], lastRow - 1, left, width, false);
                    ++sel;
                    barRow = lastRow;
                    DrawItem(con, items[sel], lastRow, left, width, true);
                }
                break;
            case KeyUp:
            case '8':
                if (sel <= 1) {
                    Chirp(con);
                } else if (barRow > 6) {
                    moveBar(-1);
                } else {
                    ClearRegion(con.screen, 2, 1, con.Colour(MenuBox), left, left + width - 1, 7,
                                lastRow);
                    DrawItem(con, items[sel], 7, left, width, false);
                    barRow = 6;
                    --sel;
                    DrawItem(con, items[sel], 6, left, width, true);
                }
                break;
            case KeyPgDn:
            case '3':
                if (bottomItem < count) {
                    sel = bottomItem;
                    repaint();
                } else {
                    Chirp(con);
                }
                break;
            case KeyPgUp:
            case '9':
                if (topItem > 1) {
                    sel = std::max(1, topItem - 18);
                    repaint();
                } else {
                    Chirp(con);
                }
                break;
            case KeyHome:
            case '7':
                if (topItem > 1) {
                    sel = 1;
                    repaint();
                } else {
                    Chirp(con);
                }
                break;
            case KeyEnd:
            case '1':
                if (bottomItem < count) {
                    sel = count - 9;
                    repaint();
                } else {
                    Chirp(con);
                }
                break;
            case KeySpace:
                if (kind == MenuKind::StateList) {
                    tab.TickFlags[sel] = tab.TickFlags[sel] ? 0 : -1;
                    items[sel][0] = tab.TickFlags[sel] ? CheckMark : ' ';
                    Print(con, items[sel].substr(0, 1), barRow, 49, HeaderText);
                    SelectedLine(con, tab, menu);
                    if (layout.spaceEnds) {
                        TicksToFlags(tab);
                        return;
                    }
                }
                break;
            case KeyEnter:
                if (kind == MenuKind::StateGroups || kind == MenuKind::StateList)
                    TicksToFlags(tab);
                return;
            case KeyEsc: return;
            default:
                if (key >= 'A' && key <= 'Z') {
                    int found = 0;
                    for (int i = 1; i <= count && found == 0; ++i)
                        if (items[i].size() > 2 && static_cast<unsigned char>(items[i][2]) == key)
                            found = i;
                    if (found) {
                        sel = found;
                        repaint();
                    } else {
                        Chirp(con);
                    }
                }
                break;
        }
        describe();
    }
}

}  // namespace ts
