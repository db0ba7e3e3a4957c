#pragma once
// The vertical menus in their boxes: bar, scrolling, pages, letter jumps, the
// state groups and the state check list.
#include <string>

#include "common/tables.h"
#include "ui/console.h"

namespace ts {

struct MenuState {
    std::string GroupMask = std::string(StateTableSize, '0');
    std::string SelectedStatesText;
};

// Where a menu stands and how it behaves.
struct MenuLayout {
    int count = 0;     // items 1 to count
    int barStart = 1;  // the item under the bar at the start, counted from the top row
    int lastRow = 0;   // the lowest row the bar reaches
    int left = 0;      // the list's first column
    int width = 0;
    // The State List of a search around a named place: the Space bar ticks the
    // state and ends the menu at once.
    bool spaceEnds = false;
};

// What a menu does besides moving its bar, told by its item count: the 8
// search types and the 2 centres describe the item on row 25; the 7 groups
// apply their masks; the State List (the 50 states, and DC and the
// territories where their files are) keeps its ticks.
enum class MenuKind { Described, GroupMasks, StateList, Plain };
MenuKind MenuKindFor(int count);

// items[1] to items[count]. Returns with sel on the item under the bar and
// LastKey 13, 27 or 32.
void MenuPicker(Console& con, Tables& tab, MenuState& menu, const MenuLayout& layout,
                std::string* items, int& sel);
void ListPainter(Console& con, const std::string* items, int left, int width, int rows, int first,
                 int highlight, int count);
void ArrowHint(Console& con);
void SelectedLine(Console& con, const Tables& tab, MenuState& menu);
void TicksToFlags(Tables& tab);
void MaskToTicks(Tables& tab, const MenuState& menu);
// Row 25: two blanks, the description of entry k, blanks to 80 columns.
void HelpLine(Console& con, const Tables& tab, int k);

}  // namespace ts
