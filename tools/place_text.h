#pragma once
// A place as family trees write it: "Town, County, State, Country", the
// jurisdictions comma-separated from the lowest up, read into the town, the
// county and the state it names.
#include <string>
#include <string_view>
#include <vector>

namespace ts {

enum class PlaceScope {
    Town,        // a town is named (with or without a county and a state)
    StateOnly,   // only a state, a county or the country: nothing to find
    Outside,     // the highest jurisdiction is another country
    NotInFiles,  // in the United States, but in none of the 50 states' files
};

struct PlaceText {
    std::vector<std::string> jurisdictions;  // as written, blanks trimmed, empty ones kept
    PlaceScope scope = PlaceScope::Town;
    std::string town;    // UTF-8; empty when none is named
    std::string county;  // as written, "County", "Co." and the like left on
    int state = 0;       // StateTable index; 0 when no state is named
};

// The jurisdictions of a place; form (a GEDCOM PLAC FORM such as "City,
// County, State, Country") names them when it is not empty and fits.
PlaceText ReadPlaceText(std::string_view utf8, std::string_view form = {});

// The comma-separated parts, blanks trimmed, empty ones kept.
std::vector<std::string> SplitJurisdictions(std::string_view text);

// The StateTable index of a state written out, as its postal abbreviation
// or in a traditional abbreviation of old records (Penn., Colo., N.Y.), in
// any case, with or without periods; 0 when it names no state.
int StateOfText(std::string_view text);

// True for USA, U.S.A., US, United States, United States of America (any
// case, periods and blanks aside).
bool NamesUnitedStates(std::string_view text);

// A county's name without "County", "Co.", "Parish", "Borough" and the like;
// sets marked when such a word was there.
std::string CountyCore(std::string_view text, bool* marked = nullptr);

}  // namespace ts
