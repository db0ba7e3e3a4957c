/*
 * Fills the program's tables from semicolon lists and the fixed state data, with entries numbered
 * from 1. LoadTables must run before OfferStates: it sets the State List back to the 50, and
 * OfferStates then appends after them.
 */
#include "common/tables.h"

#include "common/text.h"

namespace ts {

const std::string TwoBlanks = "  ";
// 0x1B and 0xD9 are code page 437 bytes, a left arrow and a corner; sent raw to a terminal, 0x1B
// is Escape.
const std::string EnterSymbol = "Enter \x1B\xD9";

namespace {

// The order is that of the SearchType numbers: the fifth entry belongs to CitiesNear.
const char* const SearchTypeNames =
    "City - exact match;City - sounds like;City - partial name;Cities in given county;"
    "Cities close to:;County - exact match;County - sounds like;County - partial name";

// Held as two texts; the first ends with ';' after the fifth entry.
const std::string TypeDescriptionList =
    std::string(
        "Find exact City spelling match(es);"
        "Find Soundex match(es) for City name (first letter must match);"
        "Find partial City name match(es);"
        "Find all Cities in a given exact County name;"
        "Find Cities close to another given City or set of Coordinates;") +
    "Find exact County spelling match(es);"
    "Find Soundex match(es) for County name (first letter must match);"
    "Find partial County name match(es)";

// Entry k names the group whose mask is StateGroupMask[k].
const char* const StateGroupNames =
    "Select State(s);All States;Union States;Confederate States;Original Colonies;"
    "East of Miss. R.;West of Miss. R.";

const char* const SearchBasisNames = "City name;Given Coordinates";

}  // namespace

// Calls store exactly count times: "A; B" with count 3 gives "A", "B" and an empty text. The views
// point into list, so store must copy what it keeps.
void SplitList(std::string_view list, int count,
               const std::function<void(int, std::string_view)>& store) {
    size_t pos = 0;
    for (int k = 1; k <= count; ++k) {
        while (pos < list.size() && (list[pos] == ' ' || list[pos] == '\t')) ++pos;
        size_t end = list.find(';', pos);
        if (end == std::string_view::npos)
            end = list.size();
        store(k, list.substr(pos, end - pos));
        // At the end pos stays at list.size(), where substr still gives an empty text; one further
        // it would throw.
        pos = end < list.size() ? end + 1 : end;
    }
}

void LoadTypeDescriptions(Tables& t) {
    SplitList(TypeDescriptionList, 8,
              [&](int k, std::string_view s) { t.TypeDescriptions[k] = std::string(s); });
}

void LoadTables(Tables& t) {
    SplitList(SearchTypeNames, 8, [&](int k, std::string_view s) { t.SearchTypeName[k] = s; });
    SplitList(StateGroupNames, 7, [&](int k, std::string_view s) { t.StateGroupName[k] = s; });
    SplitList(SearchBasisNames, 2, [&](int k, std::string_view s) { t.SearchBasisName[k] = s; });
    for (int state = 1; state <= StateCount; ++state) {
        t.StateDisplayName[state] = TwoBlanks + StateNames[state];
        t.StateAbbreviation[state] = StateAbbreviations[state];
        t.StateIndex[state] = state;
    }
    t.StateListCount = StateCount;
    LoadTypeDescriptions(t);
}

// Counts from 50 again at each call, so a second call replaces the first's entries. With only DC
// (51) and Puerto Rico (55) offered, they become entries 51 and 52, and StateIndex[52] is 55.
void OfferStates(Tables& t, const std::function<bool(int)>& offered) {
    int k = StateCount;
    for (int state = StateCount + 1; state <= StateTableSize; ++state)
        if (offered(state)) {
            ++k;
            t.StateDisplayName[k] = TwoBlanks + StateShortNames[state];
            t.StateAbbreviation[k] = StateAbbreviations[state];
            t.StateIndex[k] = state;
            t.TickFlags[k] = t.SearchFlags[k] = 0;
        }
    t.StateListCount = k;
}

// Here state is a State List entry, not a StateTable index, and the entry must have been filled.
std::string StateName(const Tables& t, int state) {
    return t.StateDisplayName[state].substr(2);
}

}  // namespace ts
