#pragma once
// The fixed data of the 50 states: the StateTable order (Alabama to Wyoming),
// names and two-letter abbreviations, and the masks of the state groups.
#include <string>
#include <string_view>

namespace ts {

constexpr int StateCount = 50;

// Entries 1 to 50 in StateTable order; entry 0 is empty.
extern const char* const StateNames[StateCount + 1];
extern const char* const StateAbbreviations[StateCount + 1];

// The seven group masks, items 1 to 7 of the state group menu: 50 characters
// '0' or '1' in StateTable order.
extern const char* const StateGroupMask[8];

// The StateTable index of a two-letter abbreviation (any case), or 0.
int StateIndexOf(std::string_view abbreviation);

// The " AL AK ..." text of the chosen states in table order, as the State
// List's row 25 and the report say it; chosen(i) tells whether state i is.
template <typename Chosen>
std::string SelectedStatesText(Chosen chosen) {
    std::string s;
    for (int i = 1; i <= StateCount; ++i)
        if (chosen(i))
            s.append(" ").append(StateAbbreviations[i]);
    return s;
}

}  // namespace ts
