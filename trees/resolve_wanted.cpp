// The reading of place texts into what is wanted of the state files: each
// reading's keys and codes (Prepare), the towns that the tree writes
// elsewhere as counties, and the distinct places of a file with the years
// of their uses.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/cp437.h"
#include "names/near_miss_rule.h"
#include "names/phonetic.h"
#include "trees/resolve_parts.h"

namespace ts {
namespace resolving {

// A Romanian t with a cedilla or a comma below (ţ, ț) is T or TS to
// Daitch-Mokotoff: the codes of each spelling join the town's.
template <typename ToCp437>
void AddTCommaCodes(std::vector<uint64_t>& sounds, const std::string& town, ToCp437 cp437) {
    const std::vector<std::string> spellings = TCommaSpellings(town);
    if (spellings.size() < 2)
        return;
    std::vector<uint64_t> more;
    for (const std::string& spelling : spellings) {
        SoundCodesInto(more, ComparisonForm(cp437(spelling)), SoundsLikeCodes::DaitchMokotoff);
        sounds.insert(sounds.end(), more.begin(), more.end());
    }
    std::sort(sounds.begin(), sounds.end());
    sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
}

Wanted Prepare(const PlaceText& text, SoundsLikeCodes codes) {
    Wanted w;
    w.text = text;
    w.noGuesses = text.formerRow >= 0 && !text.formerOnly;
    bool cut = false;
    auto cp437 = [&](const std::string& utf8) { return Cp437Name(utf8, utf8.size() + 1, cut); };
    std::string town;
    switch (text.scope) {
        case PlaceScope::Town:
            town = text.town;
            if (!text.county.empty())
                w.countyKey = CountyKey(cp437(text.county));
            if (text.mayBeCounty)
                w.areaKey = CountyKey(cp437(text.town));
            break;
        case PlaceScope::County:
            w.areaKey = CountyKey(cp437(text.county));
            if (text.mayBeTown) {
                town = text.county;
                w.townAfterAreas = true;
            }
            break;
        case PlaceScope::State: w.wantState = text.state != 0; break;
        default: return w;
    }
    if (!town.empty()) {
        w.key = ComparisonForm(cp437(town));
        w.searched = !w.key.empty();
        SoundCodesInto(w.sounds, w.key, codes);
        if (codes == SoundsLikeCodes::DaitchMokotoff)
            AddTCommaCodes(w.sounds, town, cp437);
        w.limit = NearMissAllowance(w.key);
        w.letters = LetterMask(w.key);
        TightInto(w.tight, w.key);
        w.hash = KeyHash(w.tight);
    }
    return w;
}

void MarkCountiesOfTheTree(std::vector<Wanted>& wanted) {
    // Each county written, and the first place and another place writing it.
    std::unordered_map<std::string, std::pair<int, int>> counties;
    for (const Wanted& w : wanted) {
        if (w.text.scope != PlaceScope::Town || w.countyKey.empty() || w.text.state == 0)
            continue;
        const auto [at, added] =
            counties.emplace(std::to_string(w.text.state) + "|" + w.countyKey, std::pair{w.place, -1});
        if (!added && at->second.first != w.place)
            at->second.second = w.place;
    }
    for (Wanted& w : wanted) {
        // Written without commas only: "Houston, Texas" is the city.
        if (!w.text.mayBeCounty || !w.text.glued || w.areaKey.empty())
            continue;
        w.countyOfName = true;
        const auto at = counties.find(std::to_string(w.text.state) + "|" + w.areaKey);
        w.countyInTree = at != counties.end() &&
                         (at->second.first != w.place || at->second.second >= 0);
    }
}

}  // namespace resolving

std::string TrimmedPlace(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all) {
    std::vector<PlaceInput> out;
    std::unordered_map<std::string, size_t> seen;
    for (const PlaceInput& p : all) {
        std::string t = TrimmedPlace(p.text);
        if (t.empty())
            continue;
        const auto [it, added] = seen.emplace(t, out.size());
        if (added) {
            out.push_back({std::move(t), p.form, 0, 0});
        }
        // The years of every use: the earliest first year and the latest last.
        PlaceInput& d = out[it->second];
        if (p.firstYear != 0 && (d.firstYear == 0 || p.firstYear < d.firstYear))
            d.firstYear = p.firstYear;
        if (p.lastYear != 0 && p.lastYear > d.lastYear)
            d.lastYear = p.lastYear;
    }
    return out;
}

}  // namespace ts
