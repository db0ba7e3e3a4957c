/*
 * Holds menu texts, state names and colour numbers as ';' lists and unpacks them into arrays whose
 * entries count from 1. SplitList cuts a list and hands each token with its number to a callback,
 * through which LoadTables, LoadTypeDescriptions and FillColourTable fill their arrays. LoadTables
 * must run before StateName and StateIndexOf, which read the state entries it fills. The order of
 * StateList sets the state numbers, and the group masks follow the same order.
 */
#include "app/tables.h"

#include "common/text.h"

namespace ts {

const char* const ColourList = "23;31;113;7;112;47;79;15;23;175";
const char* const MonochromeList = "7;15;7;7;112;112;112;15;112;240";

const std::string OneBlank = " ";
const std::string TwoBlanks = "  ";
const std::string EnterSymbol = "Enter \x1B\xD9";

namespace {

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

const char* const StateGroupNames =
    "Select State(s);All States;Union States;Confederate States;Original Colonies;"
    "East of Miss. R.;West of Miss. R.";

const char* const SearchBasisNames = "City name;Given Coordinates";

const std::string StateList =
    std::string(
        "Alabama;AL;Alaska;AK;Arizona;AZ;Arkansas;AR;California;CA;Colorado;CO;"
        "Connecticut;CT;Delaware;DE;Florida;FL;Georgia;GA;Hawaii;HI;Idaho;ID;"
        "Illinois;IL;Indiana;IN;Iowa;IA;Kansas;KS;Kentucky;KY;") +
    "Louisiana;LA;Maine;ME;Maryland;MD;Massachusetts;MA;Michigan;MI;Minnesota;MN;"
    "Mississippi;MS;Missouri;MO;Montana;MT;Nebraska;NE;Nevada;NV;New Hampshire;NH;"
    "New Jersey;NJ;New Mexico;NM;New York;NY;North Carolina;NC;North Dakota;ND;" +
    "Ohio;OH;Oklahoma;OK;Oregon;OR;Pennsylvania;PA;Rhode Island;RI;South Carolina;SC;"
    "South Dakota;SD;Tennessee;TN;Texas;TX;Utah;UT;Vermont;VT;Virginia;VA;"
    "Washington;WA;West Virginia;WV;Wisconsin;WI;Wyoming;WY";

// Splits a ';' list from its beginning: each token loses its leading blanks
// and tabs and ends before the next ';' or at the end of the text.
template <typename Store>
void SplitList(std::string_view list, int count, Store store) {
    // store is called exactly count times: when the list runs out early the remaining entries get
    // empty tokens, and text after the last wanted token is ignored.
    size_t pos = 0;
    for (int k = 1; k <= count; ++k) {
        while (pos < list.size() && (list[pos] == ' ' || list[pos] == '\t')) ++pos;
        size_t end = list.find(';', pos);
        if (end == std::string_view::npos)
            end = list.size();
        store(k, list.substr(pos, end - pos));
        // The last token has no ';' to step over; pos then stays at list.size(), because substr
        // throws for a start beyond the end.
        pos = end < list.size() ? end + 1 : end;
    }
}

}  // namespace

// Rows are numbered like StateGroupNames, and character i - 1 of a row belongs to state i of
// StateList. Rows 6 and 7 are not opposites: states 18 and 23, Louisiana and Minnesota, are 0 in
// both.
const char* const StateGroupMask[8] = {
    "",
    "00000000000000000000000000000000000000000000000000",
    "11111111111111111111111111111111111111111111111111",
    "00001011000011101011111010001101001011100000100110",
    "10010000110000000100000100000000100000010110010000",
    "00000011010000000001100000000101100001110000110000",
    "10000011110011001011110100001101101001110100110110",
    "01111100001100110000000011110010010110001011001001",
};

bool WantsMonochrome(std::string_view tail) {
    size_t i = 0;
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    return UpperAz(tail.substr(i)) == "M";
}

// Fills table[1] to table[10] and leaves table[0] as it was: with ColourList, table[1] becomes 23
// and table[10] becomes 175.
void FillColourTable(int16_t table[11], const char* list) {
    SplitList(list, 10, [&](int k, std::string_view token) {
        table[k] = static_cast<int16_t>(LenientNumber(token));
    });
}

void LoadTypeDescriptions(Tables& t) {
    SplitList(TypeDescriptionList, 8,
              [&](int k, std::string_view s) { t.TypeDescriptions[k] = std::string(s); });
}

void LoadTables(Tables& t) {
    SplitList(SearchTypeNames, 8, [&](int k, std::string_view s) { t.SearchTypeName[k] = s; });
    SplitList(StateGroupNames, 7, [&](int k, std::string_view s) { t.StateGroupName[k] = s; });
    SplitList(SearchBasisNames, 2, [&](int k, std::string_view s) { t.SearchBasisName[k] = s; });
    // Odd tokens are names and even ones abbreviations, so k = 3 and k = 4, Alaska and AK, both
    // give state 2.
    SplitList(StateList, 2 * StateCount, [&](int k, std::string_view s) {
        const int state = (k + 1) / 2;
        if (k % 2 == 1)
            t.StateDisplayName[state] = TwoBlanks + std::string(s);
        else
            t.StateAbbreviation[state] = s;
    });
    LoadTypeDescriptions(t);
}

// Takes off the two blanks LoadTables put before the name; on an entry shorter than that substr
// throws.
std::string StateName(const Tables& t, int state) {
    return t.StateDisplayName[state].substr(2);
}

// States count from 1, which leaves 0 free to mean that no abbreviation matched.
int StateIndexOf(const Tables& t, std::string_view abbreviation) {
    const std::string up = UpperAz(abbreviation);
    for (int i = 1; i <= StateCount; ++i)
        if (t.StateAbbreviation[i] == up)
            return i;
    return 0;
}

}  // namespace ts
