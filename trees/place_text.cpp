#include "trees/place_text.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/states.h"
#include "common/text.h"
#include "names/phonetic.h"
#include "trees/jurisdictions.h"
#include "trees/place_rules.h"

namespace ts {

const char* const PlaceFlagWords[PlaceFlagCount] = {
    "county-differs", "qualifier", "part-skipped", "state-guessed",
    "guess",          "far-name",  "county-by-habit", "county-far",
    "no-state",       "former-jurisdiction", "township", "town-unknown",
};

std::string FlagText(unsigned flags) {
    std::string out;
    for (int i = 0; i < PlaceFlagCount; ++i)
        if (flags & (1u << i)) {
            if (!out.empty())
                out += ';';
            out += PlaceFlagWords[i];
        }
    return out;
}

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

// Parts of the United States that have no file of their own.
constexpr const char* OutsideTheStates[] = {"MIDWAYISLANDS", "WAKEISLAND", "PANAMACANALZONE",
                                            "CANALZONE"};

bool NotInStateFiles(std::string_view text) {
    const std::string k = LettersKey(text);
    return std::any_of(std::begin(OutsideTheStates), std::end(OutsideTheStates),
                       [&](const char* o) { return k == o; });
}

// The text without the blanks and tabs at its ends.
std::string_view TrimmedView(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

bool EndsWithWord(std::string_view text, std::string_view word) {
    if (text.size() <= word.size())
        return false;
    const std::string_view tail = text.substr(text.size() - word.size());
    if (UpperAz(tail) != UpperAz(word))
        return false;
    return text[text.size() - word.size() - 1] == ' ';
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::string Joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (!out.empty())
            out += ' ';
        out += words[i];
    }
    return out;
}

// ---- Qualifiers: what the writer was not sure of -------------------------

// Takes "near", "prob." and the like off the front of a part, "?" off either
// end, and "(now Y)" out of it; true when any was there.
bool TakeQualifiers(std::string& part, std::string* nowName) {
    bool any = false;
    // Taken off a view of the part, each byte looked at a bounded number of
    // times: a part of any length is read in time linear in it.
    std::string_view v(part);
    for (bool again = true; again;) {
        again = false;
        v = TrimmedView(v);
        while (!v.empty() && v.back() == '?') v.remove_suffix(1), any = again = true;
        while (!v.empty() && v.front() == '?') v.remove_prefix(1), any = again = true;
        for (const std::string_view w : PlaceRules::Qualifiers) {
            if (v.size() > w.size() + 1 && LowerAz(v.substr(0, w.size())) == w && v[w.size()] == ' ') {
                v.remove_prefix(w.size() + 1);
                any = again = true;
                break;
            }
        }
    }
    part = std::string(v);
    const std::string lower = LowerAz(part);
    for (const char* open : {"(now ", "[now "}) {
        const size_t at = lower.find(open);
        if (at == std::string::npos)
            continue;
        const char close = open[0] == '(' ? ')' : ']';
        const size_t end = part.find(close, at);
        if (nowName)
            *nowName = TrimBlanks(std::string_view(part).substr(
                at + 5, (end == std::string::npos ? part.size() : end) - at - 5));
        part.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
        part = TrimBlanks(part);
        any = true;
    }
    return any;
}

// ---- Parts before the town ------------------------------------------------

// Whether the last word of a part of two words or more is one of the words:
// of a place in a town rather than the town (a cemetery, a church, a street),
// or of a township, which a county may follow, so that it is skipped only
// before a town and a county.
template <size_t N>
bool LastWordIn(std::string_view part, const std::string_view (&words)[N]) {
    const std::vector<std::string> w = Words(part);
    if (w.size() < 2)
        return false;
    const std::string last = LowerAz(w.back());
    return std::any_of(std::begin(words), std::end(words), [&](std::string_view x) { return last == x; });
}

// A township, a hundred, a precinct ("Perry Twp.").
bool IsTownship(std::string_view part) {
    return LastWordIn(part, PlaceRules::TownshipWords);
}

// True when the part is not the town but lies in it (or, for a township,
// above it), so that the next part is the town.
bool NotATown(std::string_view part, int partsAfter) {
    if (part.empty())
        return false;
    if (std::any_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    if (LastWordIn(part, PlaceRules::InTownWords))
        return true;
    return partsAfter >= 2 && IsTownship(part);
}

// ---- States written oddly --------------------------------------------------

bool IsUsWords(const std::vector<std::string>& w, size_t from) {
    return from < w.size() && NamesUnitedStates(Joined(w, from, w.size()));
}

// A state in the last words (up to three), with something before it. An
// abbreviation counts only in capitals ("TX", "N.Y."): "Co" is a county word.
int StateAtEnd(const std::vector<std::string>& w, size_t end, size_t* start) {
    for (size_t n = std::min<size_t>(3, end > 0 ? end - 1 : 0); n >= 1; --n) {
        const std::string t = Joined(w, end - n, end);
        const int s = StateOfText(t);
        if (s == 0)
            continue;
        const bool abbreviation = LettersKey(t).size() <= 2;
        if (abbreviation && std::any_of(t.begin(), t.end(), [](char c) {
                return c >= 'a' && c <= 'z';
            }))
            continue;
        *start = end - n;
        return s;
    }
    return 0;
}

// Words that begin a town's name rather than end one ("Fort Washington").
bool NamePrefix(std::string_view word) {
    static const char* const prefixes[] = {"fort", "ft.", "ft",    "mount", "mt.",  "mt",
                                           "port", "lake", "new",  "north", "south", "east",
                                           "west", "saint", "st.", "st",    "point", "cape",
                                           "little", "upper", "lower", "old", "glen", "camp"};
    const std::string l = LowerAz(word);
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* p) { return l == p; });
}

// The highest part split where a state or the country is glued to what
// comes before ("Nevada USA", "Washoe Co. NV", "Pampa Texas USA"); true when
// a state had to be found among the words.
bool Unglue(std::vector<std::string>& j, int top, bool* guessed) {
    const std::string& part = j[top];
    if (StateOfText(part) || NamesUnitedStates(part) || NamesCountryAbroad(part) ||
        !JurisdictionRowsOf(part).empty())
        return false;
    std::vector<std::string> w = Words(part);
    if (w.size() < 2)
        return false;
    size_t end = w.size();
    bool country = false;
    // The country's name is at most four words ("United States of America").
    for (size_t from = end > 5 ? end - 4 : 1; from < end; ++from)
        if (IsUsWords(w, from)) {
            end = from;
            country = true;
            break;
        }
    std::vector<std::string> parts;
    size_t start = end;
    const int state = StateAtEnd(w, end, &start);
    if (state && !(start == 1 && NamePrefix(w[0]))) {
        parts = {Joined(w, 0, start), Joined(w, start, end)};
        *guessed = true;
    } else if (country) {
        parts = {Joined(w, 0, end)};
    } else {
        return false;
    }
    if (country)
        parts.push_back("USA");
    j.erase(j.begin() + top);
    j.insert(j.begin() + top, parts.begin(), parts.end());
    return true;
}

// ---- Reading by what a FORM names -----------------------------------------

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

// "Town of Acton", "City of Boston": the town's own name.
std::string WithoutTownWords(std::string town) {
    for (const std::string_view word : PlaceRules::TownWords) {
        if (town.size() > word.size() && LowerAz(town.substr(0, word.size())) == word)
            return TrimBlanks(town.substr(word.size()));
    }
    return town;
}

// The town and county named, or what the place names instead.
void Finish(PlaceText& p, std::string town, std::string county) {
    p.town = WithoutTownWords(std::move(town));
    p.county = std::move(county);
    // "Maryland, , , USA": a state written where the town stands.
    if (p.state == 0 && p.county.empty() && StateOfText(p.town) && !NamesUnitedStates(p.town)) {
        p.state = StateOfText(p.town);
        p.town.clear();
    }
    bool marked = false;
    CountyCore(p.town, &marked);
    // "Sangamon County, Illinois" names a county, not a town.
    if (marked) {
        p.county = std::move(p.town);
        p.town.clear();
    }
    if (!p.town.empty())
        p.scope = PlaceScope::Town;
    else if (!p.county.empty())
        p.scope = PlaceScope::County;
    else
        p.scope = p.state ? PlaceScope::State : PlaceScope::Nothing;
}

// The state of the highest part, a cut name guessed; 0 when none.
int StateOfTop(PlaceText& p, std::string_view part) {
    if (const int s = StateOfText(part)) {
        p.formerRows = JurisdictionRowsOfState(s);
        return s;
    }
    if (std::vector<int> rows = JurisdictionRowsOf(part); !rows.empty()) {
        p.formerRows = std::move(rows);
        p.formerOnly = true;
        return JurisdictionSuccessor(p.formerRows[0]);
    }
    if (NamesCountryAbroad(part))
        return 0;
    int s = StateOfPrefix(part);
    if (s == 0)
        s = StateOfMisspelling(part);
    if (s)
        p.flags |= FlagStateGuessed;
    return s;
}

// True when a part of the place names a country or realm abroad.
bool AnyPartAbroad(const std::vector<std::string>& j) {
    return std::any_of(j.begin(), j.end(), [](const std::string& x) {
        return NamesCountryAbroad(x) && !StateOfText(x) && JurisdictionRowsOf(x).empty();
    });
}

struct FormSlots {
    int town = -1, county = -1, state = -1, country = -1;
};

FormSlots SlotsOf(const std::vector<std::string>& parts) {
    FormSlots f;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
        int* slot = nullptr;
        switch (LevelOfFormPart(parts[i])) {
            case Level::Town: slot = &f.town; break;
            case Level::County: slot = &f.county; break;
            case Level::State: slot = &f.state; break;
            case Level::Country: slot = &f.country; break;
            case Level::None: break;
        }
        if (slot && *slot < 0)
            *slot = i;
    }
    return f;
}

// The place read by what its FORM names; false when the form does not fit.
bool ReadByForm(PlaceText& p, std::string_view form) {
    const std::vector<std::string> parts = SplitJurisdictions(form);
    const auto& j = p.jurisdictions;
    if (parts.size() != j.size())
        return false;
    FormSlots f = SlotsOf(parts);
    if (f.state < 0 && f.country < 0)
        return false;
    if (f.town < 0)
        f.town = 0;
    if (f.town == f.county || f.town == f.state || f.town == f.country)
        return false;
    const bool us = f.country >= 0 && NamesUnitedStates(j[f.country]);
    if (f.country >= 0 && !j[f.country].empty() && !us) {
        p.scope = PlaceScope::Outside;
        return true;
    }
    if (f.state >= 0 && !j[f.state].empty()) {
        p.state = StateOfTop(p, j[f.state]);
        if (p.state == 0) {
            if (!us && !NotInStateFiles(j[f.state]) && !AnyPartAbroad(j))
                return false;  // read by position, as a place with no state
            p.scope = us || NotInStateFiles(j[f.state]) ? PlaceScope::NotInFiles
                                                         : PlaceScope::Outside;
            return true;
        }
    }
    Finish(p, j[f.town], f.county >= 0 ? j[f.county] : std::string());
    return true;
}

// ---- Reading by position --------------------------------------------------

// The parts under the state, [0, below): parts that lie in a town skipped,
// the lowest left the town and the highest the county.
void TakeTownAndCounty(PlaceText& p, int below, bool threePartsWithCountry, TreeHabit habit,
                       bool skip) {
    const auto& j = p.jurisdictions;
    int first = 0;
    while (skip && below - first >= 2 && NotATown(j[first], below - first - 1)) {
        ++first;
        p.flags |= FlagPartSkipped;
    }
    if (skip && below == 2 && IsTownship(j[0])) {
        // "Perry Twp., Stark Co., Ohio": a township the data may lack, in its county.
        Finish(p, std::string(), j[1]);
        p.flags |= FlagTownship;
        return;
    }
    Finish(p, j[first], below - first >= 2 ? j[below - 1] : std::string());
    if (p.scope != PlaceScope::Town || below - first != 1 || p.state == 0)
        return;
    // A name right under its state: a town, or a county of that name.
    if (habit.fourParts && threePartsWithCountry && first == 0) {
        p.county = std::move(p.town);
        p.town.clear();
        p.scope = PlaceScope::County;
        p.mayBeTown = true;
        p.flags |= FlagCountyByHabit;
    } else {
        p.mayBeCounty = true;
    }
}

// The place read by position: the highest jurisdiction may be the country,
// below it (or highest) the state, the lowest is the town and the one just
// under the state the county.
void ReadByPosition(PlaceText& p, TreeHabit habit, bool skip) {
    auto& j = p.jurisdictions;
    int top = static_cast<int>(j.size()) - 1;
    auto skipEmpty = [&] {
        while (top >= 0 && j[top].empty()) --top;
    };
    skipEmpty();
    if (top < 0) {
        p.scope = PlaceScope::Nothing;
        return;
    }
    bool guessed = false;
    if (Unglue(j, top, &guessed)) {
        if (guessed)
            p.flags |= FlagStateGuessed;
        p.glued = guessed;
        top = static_cast<int>(j.size()) - 1;
    }
    bool us = false;
    if (NamesUnitedStates(j[top])) {
        us = true;
        --top;
        skipEmpty();
        if (top < 0) {
            p.scope = PlaceScope::Nothing;
            return;
        }
    }
    if (NamesCountryAbroad(j[top]) && !StateOfText(j[top]) && JurisdictionRowsOf(j[top]).empty()) {
        p.scope = PlaceScope::Outside;
        return;
    }
    int below = 0;  // the jurisdictions under the state
    p.state = StateOfTop(p, j[top]);
    bool marked = false;
    CountyCore(j[top], &marked);
    if (p.state != 0) {
        below = top;
    } else if (NotInStateFiles(j[top])) {
        p.scope = PlaceScope::NotInFiles;
        return;
    } else if (us || top == 0 || marked || !AnyPartAbroad(j)) {
        // No state written ("Boston, Suffolk"): looked for in every state.
        below = top + 1;
    } else {
        // A region of a country abroad: "Berlin, Brandenburg, Prussia".
        p.scope = PlaceScope::Outside;
        return;
    }
    if (below == 0) {
        p.scope = PlaceScope::State;
        // "Kent" alone: an old abbreviation, not the state's name or code.
        const std::string k = LettersKey(j[top]);
        if (p.state != 0 && !p.formerOnly && k != LettersKey(StateNames[p.state]) &&
            k != LettersKey(StateAbbreviations[p.state]))
            p.flags |= FlagStateGuessed;
        return;
    }
    TakeTownAndCounty(p, below, us && j.size() == 3 && below == 1, habit, skip);
}

void TakeAllQualifiers(PlaceText& p) {
    bool first = true;
    for (std::string& part : p.jurisdictions) {
        std::string now;
        if (TakeQualifiers(part, &now))
            p.flags |= FlagQualifier;
        if (first && !part.empty()) {
            p.formerOf = now;
            first = false;
        }
    }
}

}  // namespace

std::vector<std::string> SplitJurisdictions(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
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

int StateOfText(std::string_view text) {
    return StateNamedBy(text);
}

int StateOfMisspelling(std::string_view text) {
    const std::string k = LettersKey(text);
    if (k.size() < 6 || k.size() > 40)
        return 0;
    // One slip in a name of six letters or more, two in one of nine or more.
    const int allowed = k.size() >= 9 ? 2 : 1;
    int found = 0, best = allowed + 1;
    bool tie = false;
    for (int i = 1; i <= StateTableSize; ++i) {
        const int d = EditDistance(k, LettersKey(StateNames[i]), allowed);
        if (d < best) {
            best = d;
            found = i;
            tie = false;
        } else if (d == best) {
            tie = true;
        }
    }
    return best <= allowed && !tie ? found : 0;
}

int StateOfPrefix(std::string_view text) {
    const std::string k = LettersKey(text);
    if (k.size() < 4)
        return 0;
    int found = 0;
    for (int i = 1; i <= StateTableSize; ++i) {
        const std::string name = LettersKey(StateNames[i]);
        if (name.size() > k.size() && name.compare(0, k.size(), k) == 0) {
            if (found)
                return 0;
            found = i;
        }
    }
    return found;
}

bool NamesUnitedStates(std::string_view text) {
    const std::string k = LettersKey(text);
    return k == "USA" || k == "US" || k == "UNITEDSTATES" || k == "UNITEDSTATESOFAMERICA";
}

std::string CountyCore(std::string_view text, bool* marked) {
    std::string_view t = TrimmedView(text);
    bool found = false;
    // "Caddo Parish County" and "Bethel Census Area" alike come to their core.
    for (bool again = true; again;) {
        again = false;
        for (const std::string_view w : PlaceRules::CountyWords)
            if (EndsWithWord(t, w)) {
                t = TrimmedView(t.substr(0, t.size() - w.size()));
                found = again = true;
                break;
            }
    }
    if (marked)
        *marked = found;
    return std::string(t);
}

TreeHabit HabitOf(const std::vector<std::string>& texts) {
    int us = 0, four = 0;
    for (const std::string& t : texts) {
        const std::vector<std::string> j = SplitJurisdictions(t);
        if (j.size() < 2 || !NamesUnitedStates(j.back()))
            continue;
        ++us;
        if (j.size() >= 4)
            ++four;
    }
    TreeHabit h;
    h.fourParts = us >= 4 && four * 2 > us;
    return h;
}

namespace {

// One reading of the place: by its FORM when that fits, else by position,
// with the parts that lie in a town skipped or not.
PlaceText ReadOne(const PlaceText& qualified, std::string_view form, TreeHabit habit, bool skip) {
    PlaceText p = qualified;
    if (!skip && !form.empty() && ReadByForm(p, form))
        return p;
    p = qualified;
    ReadByPosition(p, habit, skip);
    return p;
}

// The text without the invisible characters that only steer how it is shown
// (direction marks and overrides, zero-width spaces and joiners, the byte
// order mark): they are no part of a name.
std::string WithoutInvisibles(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(utf8[i + k]); };
        const bool three = i + 2 < utf8.size();
        // U+200B to U+200F, U+202A to U+202E, U+2066 to U+2069, U+FEFF.
        const bool invisible =
            three && ((b(0) == 0xE2 && b(1) == 0x80 &&
                       ((b(2) >= 0x8B && b(2) <= 0x8F) || (b(2) >= 0xAA && b(2) <= 0xAE))) ||
                      (b(0) == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9) ||
                      (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF));
        if (invisible)
            i += 3;
        else
            out.push_back(utf8[i++]);
    }
    return out;
}

PlaceText Qualified(std::string_view utf8) {
    PlaceText p;
    p.jurisdictions = SplitJurisdictions(WithoutInvisibles(utf8));
    JoinAndDropParts(p.jurisdictions);
    TakeAllQualifiers(p);
    return p;
}

}  // namespace

namespace {

// The readings under the jurisdictions of the past the state part names,
// each in the state that holds the land now: after the readings in the
// state as written, or in their place where the part names no state of
// today ("Ohio Territory").
std::vector<PlaceText> UnderFormerJurisdictions(std::vector<PlaceText> readings) {
    if (readings.empty() || readings[0].formerRows.empty())
        return readings;
    std::vector<PlaceText> out;
    if (!readings[0].formerOnly)
        out = readings;
    for (const int row : readings[0].formerRows) {
        const int state = JurisdictionSuccessor(row);
        for (const PlaceText& r : readings) {
            if (state == 0 || r.formerRows.empty())
                continue;
            PlaceText moved = r;
            moved.state = state;
            moved.formerRow = row;
            moved.flags |= FlagFormerJurisdiction;
            out.push_back(std::move(moved));
        }
    }
    return out.empty() ? readings : out;
}

}  // namespace

PlaceText ReadPlaceText(std::string_view utf8, std::string_view form, TreeHabit habit) {
    return ReadOne(Qualified(utf8), form, habit, false);
}

std::vector<PlaceText> PlaceReadings(std::string_view utf8, std::string_view form,
                                     TreeHabit habit) {
    const PlaceText qualified = Qualified(utf8);
    std::vector<PlaceText> out{ReadOne(qualified, form, habit, false)};
    const PlaceText first = out[0];  // a copy: out grows below
    if (first.scope != PlaceScope::Town && first.scope != PlaceScope::County)
        return out;
    PlaceText skipped = ReadOne(qualified, form, habit, true);
    if (skipped.flags & (FlagPartSkipped | FlagTownship))
        out.push_back(std::move(skipped));
    // "Odessa Ector Texas": the town and its county without commas.
    if (first.scope == PlaceScope::Town && (first.flags & FlagStateGuessed) && first.county.empty()) {
        const std::vector<std::string> w = Words(first.town);
        if (w.size() >= 2 && w.size() <= 6) {
            PlaceText split = first;
            split.town = Joined(w, 0, w.size() - 1);
            split.county = w.back();
            split.mayBeCounty = false;
            out.push_back(std::move(split));
        }
    }
    // "Perry Twp.": a township, as the data names one ("Perry Township").
    if (first.scope == PlaceScope::Town && IsTownship(first.town)) {
        std::vector<std::string> w = Words(first.town);
        PlaceText named = first;
        named.mayBeCounty = false;
        named.town = "Township of " + Joined(w, 0, w.size() - 1);
        out.insert(out.begin() + 1, named);
        if (LowerAz(w.back()) != "township") {
            w.back() = "Township";
            named.town = Joined(w, 0, w.size());
            out.insert(out.begin() + 1, std::move(named));
        }
    }
    // "New York City": the town may be written with a word its record lacks.
    if (first.scope == PlaceScope::Town && EndsWithWord(first.town, "City")) {
        PlaceText plain = first;
        plain.town = TrimBlanks(std::string_view(first.town).substr(0, first.town.size() - 4));
        plain.mayBeCounty = false;
        out.push_back(std::move(plain));
    }
    if (!first.formerOf.empty() && first.scope == PlaceScope::Town) {
        PlaceText now = first;
        now.town = first.formerOf;
        now.mayBeCounty = false;
        out.push_back(std::move(now));
    }
    return UnderFormerJurisdictions(std::move(out));
}

}  // namespace ts
