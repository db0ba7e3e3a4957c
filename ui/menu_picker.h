#pragma once
// The vertical menus in their boxes: bar, scrolling, pages, letter jumps, the
// state groups and the state check list.
#include <string>

#include "common/tables.h"
#include "ui/console.h"

namespace ts {

struct MenuState {
    std::string GroupMask = std::string(StateCount, '0');
    std::string SelectedStatesText;
};

// items[1] to items[count]. Returns with sel on the item under the bar and
// LastKey 13, 27 or 32.
void MenuPicker(Console& con, Tables& tab, MenuState& menu, int searchType, std::string* items,
                int& sel, int count, int barStart, int lastRow, int left, int width);
void ListPainter(Console& con, const std::string* items, int left, int width, int rows, int first,
                 int highlight, int count);
void ArrowHint(Console& con);
void SelectedLine(Console& con, const Tables& tab, MenuState& menu);
void TicksToFlags(Tables& tab);
void MaskToTicks(Tables& tab, const MenuState& menu);
// Row 25: two blanks, the description of entry k, blanks to 80 columns.
void HelpLine(Console& con, const Tables& tab, int k);

}  // namespace ts
