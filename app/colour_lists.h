#pragma once
// The two colour lists of the ColourTable, chosen at start-up.
#include <cstdint>
#include <string_view>

namespace ts {

extern const char* const ColourList;
extern const char* const MonochromeList;

// True when the command-line tail selects the monochrome list.
bool WantsMonochrome(std::string_view commandTail);
// True when NO_COLOR (its value, or null when unset) asks for no colour: set
// and not empty, whatever it says, as no-color.org has it.
bool NoColourAsked(const char* noColorValue);
// Fills entries 1 to 10 from a ';' list.
void FillColourTable(int16_t table[11], const char* list);

}  // namespace ts
