#pragma once
// The fixed data of the states: the StateTable order (the 50, Alabama to
// Wyoming, then the District of Columbia and the five inhabited territories),
// names and two-letter abbreviations, and the masks of the state groups.
#include <string>
#include <string_view>

namespace ts {

// Entries 1 to 50 are the 50 states; 51 to 56 are DC, AS, GU, MP, PR and
// VI (the District first, then the territories by name). The 50 are
// searched always, a missing file reported; the six only where their files
// are (search/offered_states.h), so that data of the 50 alone reads as it
// always did.
constexpr int StateCount = 50;
constexpr int TerritoryCount = 6;  // DC counted with the territories
constexpr int StateTableSize = StateCount + TerritoryCount;

// Entries 1 to StateTableSize in StateTable order; entry 0 is empty.
extern const char* const StateNames[StateTableSize + 1];
extern const char* const StateAbbreviations[StateTableSize + 1];
// The names as the State List and the lines show them: at most 14
// characters (the same as StateNames for the 50).
extern const char* const StateShortNames[StateTableSize + 1];

// DC or one of the territories, not one of the 50.
constexpr bool IsTerritory(int index) {
    return index > StateCount && index <= StateTableSize;
}

// The seven group masks, items 1 to 7 of the state group menu: StateTableSize
// characters '0' or '1' in StateTable order.
extern const char* const StateGroupMask[8];

// The StateTable index of a two-letter abbreviation (any case), 1 to
// StateTableSize, or 0.
int StateIndexOf(std::string_view abbreviation);

// The " AL AK ..." text of the chosen states in table order, as the State
// List's row 25 and the report say it; chosen(i), i from 1 to StateTableSize,
// tells whether state i is.
template <typename Chosen>
std::string SelectedStatesText(Chosen chosen) {
    std::string s;
    for (int i = 1; i <= StateTableSize; ++i)
        if (chosen(i))
            s.append(" ").append(StateAbbreviations[i]);
    return s;
}

}  // namespace ts
