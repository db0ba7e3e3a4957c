/*
 * Turns a comma-separated place into a town, a county, a state index and a scope. The text is
 * split first, then read by its form when one is given and fits, otherwise by position counted
 * from the highest jurisdiction down. Both readings look the state up by its letters alone and,
 * once they have a town to offer, end in Finish, which may still lower the scope to StateOnly.
 */
#include "tools/place_text.h"

#include <algorithm>
#include <array>

#include "common/states.h"
#include "common/text.h"

namespace ts {

namespace {

// The letters of a text upper-cased, everything else left out: "N. Mex." and
// "n.mex" are both NMEX, "New York" is NEWYORK.
std::string LettersKey(std::string_view text) {
    std::string k;
    for (char c : text) {
        const int u = UpperAz(static_cast<unsigned char>(c));
        if (u >= 'A' && u <= 'Z')
            k.push_back(static_cast<char>(u));
    }
    return k;
}

// The abbreviations of old records beside the postal ones, as letters keys.
struct Traditional {
    const char* key;
    const char* state;
};
// Keys are compared with what LettersKey returns, so a key with a period, a blank or a lower-case
// letter would never match.
constexpr Traditional TraditionalAbbreviations[] = {
    {"ALA", "AL"},  {"ALAS", "AK"},  {"ARIZ", "AZ"},  {"ARK", "AR"},   {"CAL", "CA"},
    {"CALIF", "CA"}, {"COL", "CO"},  {"COLO", "CO"},  {"CONN", "CT"},  {"DEL", "DE"},
    {"FLA", "FL"},  {"FLOR", "FL"},  {"IDA", "ID"},   {"ILL", "IL"},   {"ILLS", "IL"},
    {"IND", "IN"},  {"KAN", "KS"},   {"KANS", "KS"},  {"KEN", "KY"},   {"KENT", "KY"},
    {"MASS", "MA"}, {"MICH", "MI"},  {"MINN", "MN"},  {"MISS", "MS"},  {"MONT", "MT"},
    {"NEB", "NE"},  {"NEBR", "NE"},  {"NEV", "NV"},   {"NMEX", "NM"},  {"NCAR", "NC"},
    {"NDAK", "ND"}, {"O", "OH"},     {"OKLA", "OK"},  {"ORE", "OR"},   {"OREG", "OR"},
    {"PENN", "PA"}, {"PENNA", "PA"}, {"SCAR", "SC"},  {"SDAK", "SD"},  {"TENN", "TN"},
    {"TEX", "TX"},  {"VIRG", "VA"},  {"WASH", "WA"},  {"WVA", "WV"},   {"WIS", "WI"},
    {"WISC", "WI"}, {"WYO", "WY"},
};

// Parts of the United States that have no state file of their own.
constexpr const char* OutsideTheStates[] = {"DC", "DISTRICTOFCOLUMBIA", "WASHINGTONDC",
                                            "PR", "PUERTORICO",         "GUAM"};

// The whole key must be equal, not a part of it: "D.C." becomes DC and matches, while "Washington"
// alone does not and stays free to name the state.
bool NotInStateFiles(std::string_view text) {
    const std::string k = LettersKey(text);
    return std::any_of(std::begin(OutsideTheStates), std::end(OutsideTheStates),
                       [&](const char* o) { return k == o; });
}

// The word must follow a blank and leave something before it, so "Marco" does not end in "Co" and
// a bare "County" is not stripped to nothing. The size test also keeps the index of that blank in
// range.
bool EndsWithWord(std::string_view text, std::string_view word) {
    if (text.size() <= word.size())
        return false;
    const std::string_view tail = text.substr(text.size() - word.size());
    if (UpperAz(tail) != UpperAz(word))
        return false;
    return text[text.size() - word.size() - 1] == ' ';
}

enum class Level { None, Town, County, State, Country };

// What a FORM part names.
Level LevelOfFormPart(std::string_view part) {
    const std::string p = LowerAz(TrimBlanks(part));
    static const char* const towns[] = {"city",     "town",      "village",   "hamlet",
                                        "locality", "place",     "community", "settlement",
                                        "city/town", "town/city"};
    for (const char* t : towns)
        if (p == t)
            return Level::Town;
    if (p == "county" || p == "parish" || p == "shire" || p == "county/parish")
        return Level::County;
    if (p.find("state") != std::string::npos || p == "province")
        return Level::State;
    if (p == "country" || p == "nation")
        return Level::Country;
    return Level::None;
}

// Leaves the scope alone when a town is named, so the caller must come here with it still at Town.
void Finish(PlaceText& p, std::string town, std::string county) {
    p.town = std::move(town);
    p.county = std::move(county);
    bool marked = false;
    CountyCore(p.town, &marked);
    // "Sangamon County, Illinois" names a county, not a town.
    if (p.town.empty() || marked)
        p.scope = PlaceScope::StateOnly;
}

// The place read by what its FORM names; false when the form does not fit.
bool ReadByForm(PlaceText& p, std::string_view form) {
    const std::vector<std::string> parts = SplitJurisdictions(form);
    const auto& j = p.jurisdictions;
    // Empty parts count on both sides. A form of four parts does not fit "Springfield, Illinois",
    // which is then read by position.
    if (parts.size() != j.size())
        return false;
    int town = -1, county = -1, state = -1, country = -1;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        int* slot = nullptr;
        switch (LevelOfFormPart(parts[i])) {
            case Level::Town: slot = &town; break;
            case Level::County: slot = &county; break;
            case Level::State: slot = &state; break;
            case Level::Country: slot = &country; break;
            case Level::None: break;
        }
        // The first part of a level wins: with the form "City, Town, State" the town is part 0.
        if (slot && *slot < 0)
            *slot = i;
    }
    if (state < 0 && country < 0)
        return false;
    if (town < 0)
        town = 0;
    // Without a town part the lowest one stands in for it, and here that one may already be taken:
    // "County, State" puts both town and county at 0, so the form is refused.
    if (town == county || town == state || town == country)
        return false;
    const bool us = country >= 0 && NamesUnitedStates(j[country]);
    // A named foreign country settles the scope before the state is looked at. An empty country
    // does not, and the state then decides.
    if (country >= 0 && !j[country].empty() && !us) {
        p.scope = PlaceScope::Outside;
        return true;
    }
    if (state >= 0 && !j[state].empty()) {
        p.state = StateOfText(j[state]);
        if (p.state == 0) {
            // An unknown state counts as American only if the country part says so or the text is
            // one of OutsideTheStates.
            p.scope = us || NotInStateFiles(j[state]) ? PlaceScope::NotInFiles
                                                       : PlaceScope::Outside;
            return true;
        }
    }
    Finish(p, j[town], county >= 0 ? j[county] : std::string());
    return true;
}

// The place read by position: the highest jurisdiction may be the country,
// below it (or highest) the state, the lowest is the town and the one just
// under the state the county.
void ReadByPosition(PlaceText& p) {
    const auto& j = p.jurisdictions;
    // Signed, because skipping empty parts can take it down to -1 when nothing is named.
    int top = static_cast<int>(j.size()) - 1;
    auto skipEmpty = [&] {
        while (top >= 0 && j[top].empty()) --top;
    };
    skipEmpty();
    if (top < 0) {
        p.scope = PlaceScope::StateOnly;
        return;
    }
    bool us = false;
    if (NamesUnitedStates(j[top])) {
        us = true;
        --top;
        skipEmpty();
        if (top < 0) {
            p.scope = PlaceScope::StateOnly;
            return;
        }
    }
    // In "Springfield, Sangamon, Illinois, USA" the country is dropped, top is 2 at Illinois and
    // below is 2, so the county is part 1 and the town part 0. "Springfield, Illinois" gives 1,
    // which leaves no room for a county.
    int below = 0;  // the jurisdictions under the state
    p.state = StateOfText(j[top]);
    bool marked = false;
    CountyCore(j[top], &marked);
    if (p.state != 0) {
        below = top;
    } else if (NotInStateFiles(j[top])) {
        p.scope = PlaceScope::NotInFiles;
        return;
    } else if (us || top == 0 || marked) {
        // No state is named, so the top part itself belongs under it. "Springfield, Sangamon
        // County" gives 2, with the county in part 1.
        below = top + 1;
    } else {
        // Another country, or a region of one: "Berlin, Brandenburg, Germany".
        p.scope = PlaceScope::Outside;
        return;
    }
    if (below == 0) {
        p.scope = PlaceScope::StateOnly;
        return;
    }
    Finish(p, j[0], below >= 2 ? j[below - 1] : std::string());
}

}  // namespace

std::vector<std::string> SplitJurisdictions(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The part after the last comma is pushed before the loop ends, so empty text gives one empty
    // part and "a,,b" gives three. Callers rely on this, since they read parts by index.
    for (;;) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string_view::npos ? text.size() : comma;
        out.push_back(TrimBlanks(text.substr(start, end - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Tabs count as blanks at the ends of a part.
    for (std::string& s : out) {
        while (!s.empty() && (s.back() == '\t' || s.back() == ' ')) s.pop_back();
        size_t lead = 0;
        while (lead < s.size() && (s[lead] == '\t' || s[lead] == ' ')) ++lead;
        s.erase(0, lead);
    }
    return out;
}

// Postal abbreviations and full names are tried before the traditional ones. Indexes start at 1,
// which leaves 0 free to mean no state.
int StateOfText(std::string_view text) {
    const std::string k = LettersKey(text);
    if (k.empty())
        return 0;
    for (int i = 1; i <= StateCount; ++i)
        if (k == StateAbbreviations[i] || k == LettersKey(StateNames[i]))
            return i;
    for (const Traditional& t : TraditionalAbbreviations)
        if (k == t.key)
            return StateIndexOf(t.state);
    return 0;
}

bool NamesUnitedStates(std::string_view text) {
    const std::string k = LettersKey(text);
    return k == "USA" || k == "US" || k == "UNITEDSTATES" || k == "UNITEDSTATESOFAMERICA";
}

std::string CountyCore(std::string_view text, bool* marked) {
    std::string t = TrimBlanks(text);
    // Order matters: "City and Borough" stands before "Borough", or "Juneau City and Borough"
    // would come down to "Juneau City and".
    static const char* const words[] = {"City and Borough", "Census Area", "Municipality",
                                        "County",           "Parish",      "Borough",
                                        "Co.",              "Co",          "Cnty",
                                        "Cnty.",            "Par.",        "(CA)"};
    bool found = false;
    // "Caddo Parish County" and "Bethel Census Area" alike come to their core.
    for (bool again = true; again;) {
        again = false;
        for (const char* w : words)
            if (EndsWithWord(t, w)) {
                t = TrimBlanks(std::string_view(t).substr(0, t.size() - std::string_view(w).size()));
                found = again = true;
                // The search restarts from the first word after each cut, since the shorter text
                // may end in a word already passed over.
                break;
            }
    }
    // Written on every call, false included, so a caller's old value does not linger.
    if (marked)
        *marked = found;
    return t;
}

PlaceText ReadPlaceText(std::string_view utf8, std::string_view form) {
    PlaceText p;
    p.jurisdictions = SplitJurisdictions(utf8);
    if (form.empty() || !ReadByForm(p, form)) {
        p.scope = PlaceScope::Town;
        p.state = 0;
        ReadByPosition(p);
    }
    return p;
}

}  // namespace ts
