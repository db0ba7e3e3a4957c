/*
 * Looks up states and state groups in the tables of common/states.h and words the part of --help
 * that speaks of them. The state lookups scan the rows from 1, as entry 0 is empty, and return an
 * index, or 0 for none. They differ in how they compare: SameLetters passes over everything but
 * letters, while SameButCase wants every other character as written. The help text is worked out
 * from the rows' group bits, so a new territory's row changes it with no edit here.
 */
#include "common/states.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace ts {

namespace {

// The next letter of a text from i on, upper-cased, or 0 at its end.
int NextLetter(std::string_view text, size_t& i) {
    // i ends just past the letter returned, so repeated calls walk the text.
    while (i < text.size()) {
        const int u = UpperAz(static_cast<unsigned char>(text[i++]));
        if (u >= 'A' && u <= 'Z')
            return u;
    }
    return 0;
}

// Whether two texts have the same letters, blanks, stops and case aside.
bool SameLetters(std::string_view a, std::string_view b) {
    // "N. Mex." and "nmex" both give N, M, E, X, 0. Two texts without letters are equal too;
    // StateNamedBy turns such a text away first.
    size_t i = 0, j = 0;
    for (;;) {
        const int x = NextLetter(a, i);
        if (x != NextLetter(b, j))
            return false;
        if (x == 0)
            return true;
    }
}

bool SameButCase(std::string_view a, std::string_view b) {
    // The sizes come first, as std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperAz(x) == UpperAz(y);
           });
}

bool AnyIs(std::string_view list, bool (*same)(std::string_view, std::string_view),
           std::string_view text) {
    bool found = false;
    ForEachListed(list, [&](std::string_view name) { found = found || same(name, text); });
    return found;
}

std::string NumberWord(int n) {
    static const char* const words[] = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                        "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return n >= 0 && n < static_cast<int>(std::size(words)) ? words[n] : std::to_string(n);
}

// The groups besides all that take a state beyond the 50, as bits of their
// places in StateGroups.
unsigned GroupsTaking(int state) {
    // DC is in union (place 1) and east (place 4): 2 + 16 = 18. The group all is passed over, as
    // it would be in every set.
    unsigned set = 0;
    for (size_t g = 0; g < std::size(StateGroups); ++g)
        if (StateGroups[g].Members != EveryState && InStateGroup(StateGroups[g], state))
            set |= 1u << g;
    return set;
}

// "union and east DC, east PR and VI, west AS, GU and MP": the territories
// that the same groups take, together, in the order of their first group.
std::string TerritoriesOfGroups() {
    // The sets are met in the order 18 (DC), 32 (AS, GU, MP), 16 (PR, VI); their lowest bits 2, 32
    // and 16 then sort them to 18, 16, 32. A territory in no group but all is left out.
    std::vector<unsigned> sets;
    for (int s = StateCount + 1; s <= StateTableSize; ++s)
        if (GroupsTaking(s) != 0 &&
            std::find(sets.begin(), sets.end(), GroupsTaking(s)) == sets.end())
            sets.push_back(GroupsTaking(s));
    // The lowest bit is the first group; a stable sort keeps the table order.
    std::stable_sort(sets.begin(), sets.end(),
                     [](unsigned a, unsigned b) { return (a & -a) < (b & -b); });
    std::string text;
    for (unsigned set : sets) {
        std::vector<std::string> words, states;
        for (size_t g = 0; g < std::size(StateGroups); ++g)
            if (set & (1u << g))
                words.push_back(StateGroups[g].Word);
        for (int s = StateCount + 1; s <= StateTableSize; ++s)
            if (GroupsTaking(s) == set)
                states.push_back(StateAbbreviations[s]);
        text += (text.empty() ? "" : ", ") + JoinedWithAnd(words) + " " + JoinedWithAnd(states);
    }
    return text;
}

}  // namespace

// constinit has the masks built at compile time, so they are ready for code that runs before main.
constinit const StateGroupMasks StateGroupMask = MakeStateGroupMasks();

int StateIndexOf(std::string_view abbreviation) {
    if (abbreviation.size() != 2)
        return 0;
    for (int i = 1; i <= StateTableSize; ++i)
        if (SameButCase(abbreviation, StateRows[i].Abbreviation))
            return i;
    return 0;
}

const StateGroupRow* StateGroupOfWord(std::string_view word) {
    for (const StateGroupRow& g : StateGroups)
        if (word == g.Word)
            return &g;
    return nullptr;
}

int StateNamedBy(std::string_view text) {
    size_t at = 0;
    if (NextLetter(text, at) == 0)
        return 0;
    // Codes and names of all rows are tried before aliases, so one row's alias cannot hide
    // another's name. "Washington DC" matches nothing here, its letters going on past Washington,
    // and is found in DC's ListedAs below.
    for (int i = 1; i <= StateTableSize; ++i)
        if (SameLetters(text, StateRows[i].Abbreviation) || SameLetters(text, StateRows[i].Name))
            return i;
    for (int i = 1; i <= StateTableSize; ++i)
        if (AnyIs(StateRows[i].Aliases, SameLetters, text) ||
            AnyIs(StateRows[i].ListedAs, SameLetters, text))
            return i;
    return 0;
}

int StateOfListedName(std::string_view name) {
    // Codes and Aliases are not looked at: "AL" and "Ala." both give 0.
    for (int i = 1; i <= StateTableSize; ++i)
        if (SameButCase(name, StateRows[i].Name))
            return i;
    for (int i = 1; i <= StateTableSize; ++i)
        if (AnyIs(StateRows[i].ListedAs, SameButCase, name))
            return i;
    return 0;
}

std::string JoinedWithAnd(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string StatesHelpText() {
    std::string beyond, all;
    for (int s = StateCount + 1; s <= StateTableSize; ++s)
        beyond += std::string(beyond.empty() ? "" : ", ") + StateAbbreviations[s];
    for (const StateGroupRow& g : StateGroups)
        if (g.Members == EveryState)
            all = g.Word;
    return "STATES: the " + std::to_string(StateCount) + " states and " + beyond + ": " + all +
           " takes the " + NumberWord(TerritoryCount) + " where their files are,\n" +
           TerritoriesOfGroups() + "\n";
}

}  // namespace ts
