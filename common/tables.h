#pragma once
// The fixed tables every part of the program reads: search types and their
// help texts, state groups, the two centres of a proximity search, the 50
// states, and the tick and search flags of the states.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/states.h"

namespace ts {

struct Tables {
    std::string SearchTypeName[9];
    std::string TypeDescriptions[9];
    std::string SearchBasisName[3];
    std::string StateGroupName[8];
    // Display names carry a two-character prefix: the check mark cell and a blank.
    std::string StateDisplayName[StateCount + 1];
    std::string StateAbbreviation[StateCount + 1];
    int16_t TickFlags[StateCount + 1] = {0};
    int16_t SearchFlags[StateCount + 1] = {0};
};

extern const std::string TwoBlanks;
extern const std::string EnterSymbol;

// Splits a ';' list from its beginning into entries 1 to count: each token
// loses its leading blanks and tabs and ends before the next ';'.
void SplitList(std::string_view list, int count,
               const std::function<void(int, std::string_view)>& store);
// Splits every fixed list into its table (the start-up of the tables).
void LoadTables(Tables& t);
void LoadTypeDescriptions(Tables& t);

// The state's name without its prefix.
std::string StateName(const Tables& t, int state);

}  // namespace ts
