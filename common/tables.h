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
    // The entries the State List offers, 1 to StateListCount: the 50, then
    // those of DC and the territories that OfferStates added. Display names
    // carry a two-character prefix: the check mark cell and a blank.
    int StateListCount = StateCount;
    std::string StateDisplayName[StateTableSize + 1];
    std::string StateAbbreviation[StateTableSize + 1];
    int StateIndex[StateTableSize + 1] = {0};  // the StateTable index of each entry
    int16_t TickFlags[StateTableSize + 1] = {0};
    int16_t SearchFlags[StateTableSize + 1] = {0};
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
// Adds to the State List, after the 50 and in table order, each of DC and
// the territories that offered(index) says the data holds.
void OfferStates(Tables& t, const std::function<bool(int)>& offered);

// The state's name without its prefix.
std::string StateName(const Tables& t, int state);

}  // namespace ts
