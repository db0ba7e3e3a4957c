/*
 * Chooses and loads the start-up colours: a command tail of M after any blanks or tabs selects the
 * monochrome list, and a chosen list's text is split at its separators into numbers for the table.
 */
#include "app/colour_lists.h"

#include "common/tables.h"
#include "common/text.h"

namespace ts {

const char* const ColourList = "23;31;113;7;112;47;79;15;23;175";
const char* const MonochromeList = "7;15;7;7;112;112;112;15;112;240";

bool WantsMonochrome(std::string_view tail) {
    size_t i = 0;
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    return UpperAz(tail.substr(i)) == "M";
}

bool NoColourAsked(const char* noColorValue) {
    return noColorValue && *noColorValue;
}

void FillColourTable(int16_t table[11], const char* list) {
    SplitList(list, 10, [&](int k, std::string_view token) {
        table[k] = static_cast<int16_t>(LenientNumber(token));
    });
}

}  // namespace ts
