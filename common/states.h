#pragma once
// The states as one table of rows, StateRows: the 50, Alabama to Wyoming,
// then the District of Columbia and the five inhabited territories. Each
// row holds everything the programs know of a state that is not in its
// file: its name and the shorter one the State List shows, its postal
// abbreviation and its FIPS code, the groups it belongs to, the region of the map it is drawn
// in, the names and abbreviations old records give it, and whether it is
// one of the 50. The masks of the state groups, the column views below and
// the words of tws-find's -s are all derived from the rows.
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// The frame of the results map a state is drawn in: the lower 48 or an inset.
enum class MapRegion { Lower48, Alaska, Hawaii, Caribbean, Marianas, Samoa };

// The groups of the state group menu a state belongs to, as bits.
enum StateGroupBits : unsigned {
    NoGroup = 0,
    InUnion = 1u << 0,        // Union States
    InConfederacy = 1u << 1,  // Confederate States
    InColonies = 1u << 2,     // Original Colonies
    EastOfRiver = 1u << 3,    // East of Miss. R.
    WestOfRiver = 1u << 4,    // West of Miss. R.
};

constexpr bool OneOfThe50 = true;
constexpr bool NotOneOfThe50 = false;

struct StateRow {
    const char* Name;          // "District of Columbia"
    const char* Abbreviation;  // the postal code: TWS.DC, the lines' state column
    const char* Fips;          // the Census Bureau's code, GNIS's state_numeric
    unsigned Groups;           // StateGroupBits
    MapRegion Region;
    bool IsOneOfThe50;  // searched always; DC and the territories only where their files are
    // What old records write for the state besides its name and postal
    // code, separated by ';': compared by their letters alone, any case
    // ("N. Mex." is also "n mex" and "NMex").
    const char* Aliases;
    // The names other gazetteers list it under, separated by ';': tws-build
    // takes them as written (case aside), the resolver as it takes aliases.
    const char* ListedAs = "";
    // The name as the State List and the lines show it, at most 14
    // characters; none: the name itself.
    const char* ShortName = nullptr;
};

// Entry 0 is empty, so that a row's index is its StateTable index: the
// position in every group mask, in the TickFlags and SearchFlags, and the
// order of every run. The 50 come first; a new territory is a row at the end
// (and its places and outline; CONTRIBUTING, "Adding a territory").
inline constexpr StateRow StateRows[] = {
    {"", "", "", NoGroup, MapRegion::Lower48, NotOneOfThe50, ""},
    {"Alabama", "AL", "01", InConfederacy | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Ala."},
    {"Alaska", "AK", "02", WestOfRiver, MapRegion::Alaska, OneOfThe50, "Alas."},
    {"Arizona", "AZ", "04", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Ariz."},
    {"Arkansas", "AR", "05", InConfederacy | WestOfRiver, MapRegion::Lower48, OneOfThe50, "Ark."},
    {"California", "CA", "06", InUnion | WestOfRiver, MapRegion::Lower48, OneOfThe50,
     "Cal.;Calif."},
    {"Colorado", "CO", "08", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Col.;Colo."},
    {"Connecticut", "CT", "09", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     "Conn."},
    {"Delaware", "DE", "10", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     "Del."},
    {"Florida", "FL", "12", InConfederacy | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     "Fla.;Flor."},
    {"Georgia", "GA", "13", InConfederacy | InColonies | EastOfRiver, MapRegion::Lower48,
     OneOfThe50, ""},
    {"Hawaii", "HI", "15", WestOfRiver, MapRegion::Hawaii, OneOfThe50, ""},
    {"Idaho", "ID", "16", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Ida."},
    {"Illinois", "IL", "17", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Ill.;Ills."},
    {"Indiana", "IN", "18", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Ind."},
    {"Iowa", "IA", "19", InUnion | WestOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    {"Kansas", "KS", "20", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Kan.;Kans."},
    {"Kentucky", "KY", "21", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Ken.;Kent."},
    {"Louisiana", "LA", "22", InConfederacy, MapRegion::Lower48, OneOfThe50, ""},
    {"Maine", "ME", "23", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    {"Maryland", "MD", "24", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     ""},
    {"Massachusetts", "MA", "25", InUnion | InColonies | EastOfRiver, MapRegion::Lower48,
     OneOfThe50, "Mass."},
    {"Michigan", "MI", "26", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Mich."},
    {"Minnesota", "MN", "27", InUnion, MapRegion::Lower48, OneOfThe50, "Minn."},
    {"Mississippi", "MS", "28", InConfederacy | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     "Miss."},
    {"Missouri", "MO", "29", InUnion | WestOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    {"Montana", "MT", "30", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Mont."},
    {"Nebraska", "NE", "31", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Neb.;Nebr."},
    {"Nevada", "NV", "32", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Nev."},
    {"New Hampshire", "NH", "33", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    {"New Jersey", "NJ", "34", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     ""},
    {"New Mexico", "NM", "35", WestOfRiver, MapRegion::Lower48, OneOfThe50, "N. Mex."},
    {"New York", "NY", "36", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     ""},
    {"North Carolina", "NC", "37", InConfederacy | InColonies | EastOfRiver, MapRegion::Lower48,
     OneOfThe50, "N. Car."},
    {"North Dakota", "ND", "38", WestOfRiver, MapRegion::Lower48, OneOfThe50, "N. Dak."},
    {"Ohio", "OH", "39", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "O."},
    {"Oklahoma", "OK", "40", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Okla."},
    {"Oregon", "OR", "41", InUnion | WestOfRiver, MapRegion::Lower48, OneOfThe50, "Ore.;Oreg."},
    {"Pennsylvania", "PA", "42", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     "Penn.;Penna."},
    {"Rhode Island", "RI", "44", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50,
     ""},
    {"South Carolina", "SC", "45", InConfederacy | InColonies | EastOfRiver, MapRegion::Lower48,
     OneOfThe50, "S. Car."},
    {"South Dakota", "SD", "46", WestOfRiver, MapRegion::Lower48, OneOfThe50, "S. Dak."},
    {"Tennessee", "TN", "47", InConfederacy | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Tenn."},
    {"Texas", "TX", "48", InConfederacy | WestOfRiver, MapRegion::Lower48, OneOfThe50, "Tex."},
    {"Utah", "UT", "49", WestOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    // Vermont is counted with the colonies, New Hampshire is not.
    {"Vermont", "VT", "50", InUnion | InColonies | EastOfRiver, MapRegion::Lower48, OneOfThe50, ""},
    {"Virginia", "VA", "51", InConfederacy | InColonies | EastOfRiver, MapRegion::Lower48,
     OneOfThe50, "Virg."},
    {"Washington", "WA", "53", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Wash."},
    {"West Virginia", "WV", "54", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "W. Va."},
    {"Wisconsin", "WI", "55", InUnion | EastOfRiver, MapRegion::Lower48, OneOfThe50, "Wis.;Wisc."},
    {"Wyoming", "WY", "56", WestOfRiver, MapRegion::Lower48, OneOfThe50, "Wyo."},
    // DC stayed with the Union and lies east of the Mississippi; Puerto Rico
    // and the Virgin Islands lie east of it too, the three Pacific
    // territories west; none was a colony or a Confederate state. The
    // District first, then the territories by name.
    {"District of Columbia", "DC", "11", InUnion | EastOfRiver, MapRegion::Lower48, NotOneOfThe50,
     "Dist. Col.;District Columbia", "Washington DC;Washington, D.C.", "Washington DC"},
    {"American Samoa", "AS", "60", WestOfRiver, MapRegion::Samoa, NotOneOfThe50,
     "Territory of American Samoa"},
    {"Guam", "GU", "66", WestOfRiver, MapRegion::Marianas, NotOneOfThe50, "Territory of Guam"},
    {"Northern Mariana Islands", "MP", "69", WestOfRiver, MapRegion::Marianas, NotOneOfThe50,
     "Northern Marianas;CNMI;Mariana Islands", "Commonwealth of the Northern Mariana Islands",
     "N. Mariana Is."},
    {"Puerto Rico", "PR", "72", EastOfRiver, MapRegion::Caribbean, NotOneOfThe50, "Porto Rico",
     "Commonwealth of Puerto Rico"},
    {"Virgin Islands", "VI", "78", EastOfRiver, MapRegion::Caribbean, NotOneOfThe50, "USVI",
     "U.S. Virgin Islands;United States Virgin Islands;Virgin Islands of the United States;"
     "Virgin Islands, U.S."},
};

// Entries 1 to 50 are the 50 states; the rest DC and the territories. The 50
// are searched always, a missing file reported; the others only where their
// files are (search/offered_states.h), so that data of the 50 alone reads as
// it always did.
constexpr int StateCount = 50;
constexpr int StateTableSize = static_cast<int>(std::size(StateRows)) - 1;
constexpr int TerritoryCount = StateTableSize - StateCount;  // DC counted with the territories

constexpr bool TheFiftyComeFirst() {
    for (int i = 1; i <= StateTableSize; ++i)
        if (StateRows[i].IsOneOfThe50 != (i <= StateCount))
            return false;
    return true;
}
static_assert(TheFiftyComeFirst(), "rows 1 to 50 are the 50 states, and only they");

// DC or one of the territories, not one of the 50.
constexpr bool IsTerritory(int index) {
    return index >= 1 && index <= StateTableSize && !StateRows[index].IsOneOfThe50;
}

// One column of the rows, indexed like them: StateNames[i] is
// StateRows[i].Name.
struct StateColumn {
    const char* StateRow::*Field;
    template <typename Index>
    constexpr const char* operator[](Index i) const {
        return StateRows[static_cast<size_t>(i)].*Field;
    }
};
inline constexpr StateColumn StateNames{&StateRow::Name};
inline constexpr StateColumn StateAbbreviations{&StateRow::Abbreviation};
// The names as the State List and the lines show them.
struct StateShortNameColumn {
    template <typename Index>
    constexpr const char* operator[](Index i) const {
        const StateRow& row = StateRows[static_cast<size_t>(i)];
        return row.ShortName ? row.ShortName : row.Name;
    }
};
inline constexpr StateShortNameColumn StateShortNames{};

// The groups, items 2 to 7 of the state group menu (item 1, Select
// State(s), ticks none): the word tws-find's -s takes for each, and the
// bit of the rows' Groups (EveryState: all of them). The menu's own names
// are the fixed list of common/tables.cpp.
constexpr unsigned EveryState = ~0u;
struct StateGroupRow {
    const char* Word;
    int MenuItem;
    unsigned Members;
};
inline constexpr StateGroupRow StateGroups[] = {
    {"all", 2, EveryState},      {"union", 3, InUnion},    {"confederate", 4, InConfederacy},
    {"colonies", 5, InColonies}, {"east", 6, EastOfRiver}, {"west", 7, WestOfRiver},
};
constexpr int StateGroupItems = 7;

constexpr bool InStateGroup(const StateGroupRow& group, int state) {
    return state >= 1 && state <= StateTableSize &&
           (group.Members == EveryState || (StateRows[state].Groups & group.Members) != 0);
}

// The group of a -s word (as written, lower case), or none.
const StateGroupRow* StateGroupOfWord(std::string_view word);

// The group masks, items 1 to 7 of the state group menu: StateTableSize
// characters '0' or '1' in StateTable order, made from the rows.
struct StateGroupMasks {
    static constexpr int Width = StateTableSize + 1;  // the mask and its NUL
    char Text[(StateGroupItems + 1) * Width] = {};
    constexpr const char* operator[](int item) const { return Text + item * Width; }
};
constexpr StateGroupMasks MakeStateGroupMasks() {
    StateGroupMasks m;
    for (int s = 0; s < StateTableSize; ++s) m.Text[StateGroupMasks::Width + s] = '0';
    for (const StateGroupRow& g : StateGroups)
        for (int s = 0; s < StateTableSize; ++s)
            m.Text[g.MenuItem * StateGroupMasks::Width + s] = InStateGroup(g, s + 1) ? '1' : '0';
    return m;
}
extern const StateGroupMasks StateGroupMask;  // MakeStateGroupMasks(), at compile time

// The StateTable index of a two-letter abbreviation (any case), 1 to
// StateTableSize, or 0.
int StateIndexOf(std::string_view abbreviation);

// The state a place text names by its name, its postal code, one of its
// aliases or a name it is listed as, compared by their letters alone in any
// case ("N. Mex.", "nm", "New Mexico"); 0 when it names none.
int StateNamedBy(std::string_view text);

// The state of a gazetteer's state name: its name or a name it is listed
// as, the letters a to z in any case, everything else as written ("new
// york", "Washington, D.C."); 0 when it is none.
int StateOfListedName(std::string_view name);

// Calls take(name) for each name of a ';' list (a row's Aliases or
// ListedAs), in order.
template <typename Take>
void ForEachListed(std::string_view list, Take take) {
    while (!list.empty()) {
        const size_t semicolon = list.find(';');
        take(list.substr(0, semicolon));
        list =
            semicolon == std::string_view::npos ? std::string_view() : list.substr(semicolon + 1);
    }
}

// What tws-find --help says of the states beyond the 50 and the groups that
// take them: "STATES: the 50 states and DC, ...: all takes the six where
// their files are,\nunion and east DC, ...\n".
std::string StatesHelpText();

// "A", "A and B", "A, B and C".
std::string JoinedWithAnd(const std::vector<std::string>& items);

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
