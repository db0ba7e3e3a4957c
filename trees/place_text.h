#pragma once
// A place as family trees write it: "Town, County, State, Country", the
// jurisdictions comma-separated from the lowest up, read into the town, the
// county and the state it names, with what a person should know about the
// reading (a part skipped, a qualifier, a state that had to be guessed).
#include <string>
#include <string_view>
#include <vector>

namespace ts {

enum class PlaceScope {
    Town,        // a town is named (with or without a county and a state)
    County,      // a county is the lowest part named
    State,       // only a state is named
    Nothing,     // nothing to find: empty, or only the country
    Outside,     // another country, or a realm of the past abroad
    NotInFiles,  // in the United States, but in none of the states' files
};

// What a person should know about an answer, as bits; PlaceFlagWords gives
// their words in this order.
enum PlaceFlag : unsigned {
    FlagCountyDiffers = 1u << 0,  // the written county holds no such town
    FlagQualifier = 1u << 1,      // "near", "prob.", "?", "(now ...)"
    FlagPartSkipped = 1u << 2,    // a cemetery, church, street... before the town
    FlagStateGuessed = 1u << 3,   // the state read from a cut or glued text
    FlagGuess = 1u << 4,          // found by sound or as a near miss
    FlagFarName = 1u << 5,        // the name found is far from the written one
    FlagCountyByHabit = 1u << 6,  // a three-part place read as a county by the tree's habit
    FlagCountyFar = 1u << 7,      // the town found lies far from the county written
    FlagNoState = 1u << 8,        // no state written: the one town of the name in all of them
    FlagFormerJurisdiction = 1u << 9,  // read under a jurisdiction of the past, answered in today's state
    FlagTownship = 1u << 10,      // a township the data lacks: its county answers
    FlagTownUnknown = 1u << 11,   // a town the data lacks in a county it has: the county answers
};
constexpr int PlaceFlagCount = 12;
extern const char* const PlaceFlagWords[PlaceFlagCount];
// The words of the flags set, ';'-joined.
std::string FlagText(unsigned flags);

struct PlaceText {
    std::vector<std::string> jurisdictions;  // as written, blanks trimmed, empty ones kept
    PlaceScope scope = PlaceScope::Town;
    std::string town;       // UTF-8; empty when none is named
    std::string county;     // as written, "County", "Co." and the like left on
    std::string formerOf;   // "X (now Y)": Y, the name the town bears now
    int state = 0;          // StateTable index; 0 when no state is named
    unsigned flags = 0;     // PlaceFlag bits of the reading
    // A town named right under its state ("Tippah, Mississippi") may be a
    // county of that name: looked for as one when no town is found exactly.
    bool mayBeCounty = false;
    // A county read by the tree's habit may be a town after all.
    bool mayBeTown = false;
    // The rows of JurisdictionRules the state part names: a jurisdiction of
    // the past ("Ohio Territory": formerOnly), or a state of today that once
    // held the land of others (Virginia: Kentucky and West Virginia).
    std::vector<int> formerRows;
    bool formerOnly = false;
    // The state was found glued to the words before it ("Ector Texas").
    bool glued = false;
    // In a reading: the row it is looked up under, its state the row's
    // successor; -1 for the state as written.
    int formerRow = -1;
};

// How a tree writes its places, which decides a three-part place: most of
// its US places in four parts ("Town, County, State, Country") make
// "Jackson, Missouri, USA" the county.
struct TreeHabit {
    bool fourParts = false;
};

// The habit of a tree from its distinct place texts.
TreeHabit HabitOf(const std::vector<std::string>& texts);

// The jurisdictions of a place; form (a GEDCOM PLAC FORM such as "City,
// County, State, Country") names them when it is not empty and fits.
PlaceText ReadPlaceText(std::string_view utf8, std::string_view form = {},
                        TreeHabit habit = {});

// Every way the place may be read, the likeliest first: as written; with
// the parts before the town that lie in a town (a cemetery, a church, a
// street) skipped; with the name a town bears now ("X (now Y)").
std::vector<PlaceText> PlaceReadings(std::string_view utf8, std::string_view form = {},
                                     TreeHabit habit = {});

// The comma-separated parts, blanks trimmed, empty ones kept.
std::vector<std::string> SplitJurisdictions(std::string_view text);

// The StateTable index of a state written out, as its postal abbreviation
// or in a traditional abbreviation of old records (Penn., Colo., N.Y.), in
// any case, with or without periods; 0 when it names no state.
int StateOfText(std::string_view text);

// A state's name cut short ("Pennsylva", "Massachusett"): the one state
// whose name begins with the text's letters, at least four of them; 0 when
// none or several do.
int StateOfPrefix(std::string_view text);

// A state's name misspelt ("Pensylvania", "Tennesee"): the one state whose
// name is one edit away (two for names of nine letters or more), the text
// six letters at least; 0 when none or several are.
int StateOfMisspelling(std::string_view text);

// True for USA, U.S.A., US, United States, United States of America (any
// case, periods and blanks aside).
bool NamesUnitedStates(std::string_view text);

// True for a country of the world, or a realm of the past, other than the
// United States ("England", "Prussia", "Kingdom of Bavaria", "Ontario").
bool NamesCountryAbroad(std::string_view text);

// A territory's division without its word ("Ponce Municipio", "St. Thomas
// Island", "Eastern District" are Ponce, St. Thomas, Eastern).
// The parts of a place as read: those naming colonial America ("British
// Colonial America", "colony") left out, a part that is only a county word
// with a state after it joined to the part before ("Berks, Co., Penn.").
void JoinAndDropParts(std::vector<std::string>& parts);
std::string DivisionCore(std::string_view county);
// Whether a county of the data (in the state of index `state`) may be the
// county written: a territory's division word ("Island", "District",
// "Municipio") names a county only in DC and the territories, or where the
// data's county carries it too ("Rock Island"), so "Long Island" is no Long
// County of Georgia.
bool DivisionWordFits(std::string_view written, int state, std::string_view dataCounty);

// A county's name without "County", "Co.", "Parish", "Borough" and the like;
// sets marked when such a word was there.
std::string CountyCore(std::string_view text, bool* marked = nullptr);

}  // namespace ts
