/*
 * Matches a written place name to numbered rows of JurisdictionRules::Rows and answers questions
 * about a row. A text is reduced to a letters-only key and compared with the forms of each row; if
 * none matches, its state part is respelled through the state tables and tried once more. A row
 * index is the handle that callers pass on to the successor, land, county and year functions,
 * which check its range themselves. Nothing is kept between calls.
 */
#include "trees/jurisdictions.h"

#include <array>

#include "common/states.h"
#include "common/text.h"
#include "trees/jurisdiction_rules.h"
#include "trees/place_text.h"

namespace ts {

namespace {

constexpr int RowCount = static_cast<int>(std::size(JurisdictionRules::Rows));

// Strictly longer, so a text that is only the kind's word is not cut down to nothing.
bool StartsWith(std::string_view s, std::string_view p) {
    return s.size() > p.size() && s.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view s, std::string_view p) {
    return s.size() > p.size() && s.substr(s.size() - p.size()) == p;
}

// The words of a kind of jurisdiction, as trees write them, and the one
// form each is brought to.
struct KindWord {
    std::string_view written;
    std::string_view kind;
};
constexpr KindWord KindPrefixes[] = {{"TERRITORYOF", "TERRITORY"}, {"TERROF", "TERRITORY"},
                                     {"TEROF", "TERRITORY"},       {"COLONYOF", "COLONY"},
                                     {"PROVINCEOF", "COLONY"}};
constexpr KindWord KindSuffixes[] = {{"TERRITORY", "TERRITORY"}, {"TERR", "TERRITORY"},
                                     {"TER", "TERRITORY"},       {"COLONY", "COLONY"},
                                     {"PROVINCE", "COLONY"}};

// The rows one of whose forms is the key, or the bare letters.
void RowsOfKey(const std::string& key, const std::string& letters, std::vector<int>& out) {
    // Forms is one string of alternatives split by '|', each compared whole. The break enters a
    // row once even if several of its forms match, and the scan keeps table order.
    for (int r = 0; r < RowCount; ++r) {
        std::string_view forms = JurisdictionRules::Rows[r].Forms;
        while (!forms.empty()) {
            const size_t bar = forms.find('|');
            const std::string_view form = forms.substr(0, bar);
            if (form == key || form == letters) {
                out.push_back(r);
                break;
            }
            forms = bar == std::string_view::npos ? std::string_view{} : forms.substr(bar + 1);
        }
    }
}

}  // namespace

std::string JurisdictionKey(std::string_view text) {
    std::string k;
    k.reserve(text.size());
    for (char c : text) {
        const int u = UpperAz(static_cast<unsigned char>(c));
        if (u >= 'A' && u <= 'Z')
            k.push_back(static_cast<char>(u));
    }
    // The first match returns, so one kind word at most is rewritten: PROVINCEOFVIRGINIA loses
    // PROVINCEOF and gains COLONY at its end.
    for (const KindWord& w : KindPrefixes)
        if (StartsWith(k, w.written))
            return k.substr(w.written.size()) + std::string(w.kind);
    for (const KindWord& w : KindSuffixes)
        if (EndsWith(k, w.written))
            return k.substr(0, k.size() - w.written.size()) + std::string(w.kind);
    return k;
}

std::vector<int> JurisdictionRowsOf(std::string_view text) {
    std::vector<int> out;
    if (text.size() > 200)
        return out;  // no jurisdiction's name is so long
    // The plain letters are kept beside the key so that a form spelled without the kind's usual
    // word order still matches.
    std::string letters;
    for (char c : text) {
        const int u = UpperAz(static_cast<unsigned char>(c));
        if (u >= 'A' && u <= 'Z')
            letters.push_back(static_cast<char>(u));
    }
    const std::string key = JurisdictionKey(text);
    if (key.empty())
        return out;
    RowsOfKey(key, letters, out);
    if (!out.empty())
        return out;
    // "Ill. Terr.": a state's name in another of its forms before the kind's word.
    for (const std::string_view kind : {std::string_view("TERRITORY"), std::string_view("COLONY")}) {
        if (!EndsWith(key, kind))
            continue;
        // ILLTERRITORY leaves ILL; if that reads as Illinois, the second search is for
        // ILLINOISTERRITORY. Zero means no state was recognised.
        const int state = StateOfText(key.substr(0, key.size() - kind.size()));
        if (state != 0) {
            const std::string named = JurisdictionKey(StateNames[state]) + std::string(kind);
            RowsOfKey(named, named, out);
        }
        // A key can end in only one of the two kinds.
        break;
    }
    return out;
}

std::vector<int> JurisdictionRowsOfState(int state) {
    std::vector<int> out;
    // State indexes start at 1, since 0 stands for no state, and StateTableSize itself is a valid
    // index.
    if (state < 1 || state > StateTableSize)
        return out;
    for (int r = 0; r < RowCount; ++r)
        if (JurisdictionRules::Rows[r].WrittenState == StateAbbreviations[state])
            out.push_back(r);
    return out;
}

int JurisdictionSuccessor(int row) {
    if (row < 0 || row >= RowCount)
        return 0;
    return StateIndexOf(JurisdictionRules::Rows[row].Successor);
}

// Land is a '|' list of county keys matched exactly. An empty list sets no limit, so every county
// passes, as it does for a row out of range.
bool InFormerLand(int row, std::string_view countyKey) {
    if (row < 0 || row >= RowCount || JurisdictionRules::Rows[row].Land.empty())
        return true;
    std::string_view land = JurisdictionRules::Rows[row].Land;
    while (!land.empty()) {
        const size_t bar = land.find('|');
        if (land.substr(0, bar) == countyKey)
            return true;
        land = bar == std::string_view::npos ? std::string_view{} : land.substr(bar + 1);
    }
    return false;
}

bool FormerHasNoCounties(int row) {
    return row >= 0 && row < RowCount && JurisdictionRules::Rows[row].WrittenState == "DC";
}

// Years of zero or less count as undated, and a single known year serves as both ends. Expects
// firstYear no later than lastYear.
TimeFit FitOfYears(int row, int firstYear, int lastYear) {
    if (row < 0 || row >= RowCount)
        return TimeFit::Undated;
    if (firstYear <= 0 && lastYear <= 0)
        return TimeFit::Undated;
    if (firstYear <= 0)
        firstYear = lastYear;
    if (lastYear <= 0)
        lastYear = firstYear;
    const JurisdictionRow& r = JurisdictionRules::Rows[row];
    // Both end years belong to the row, and a From of 0 leaves the start open.
    const auto within = [&](int y) { return (r.From == 0 || y >= r.From) && y <= r.To; };
    const bool first = within(firstYear), last = within(lastYear);
    if (first && last)
        return TimeFit::Within;
    // Both outside, on one side of the years or on both.
    if (!first && !last && !(firstYear < r.From && lastYear > r.To))
        return TimeFit::Outside;
    // Also reached when the events straddle the row: for 1800 to 1810, events of 1795 and 1815 are
    // Mixed, while 1812 and 1815 are Outside.
    return TimeFit::Mixed;
}

}  // namespace ts
