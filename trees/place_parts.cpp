// The parts of a place text that are read differently from how they are
// written: a part naming colonial America read past, a part that is only a
// county word joined to the one before, and the territories' division words.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/states.h"
#include "common/text.h"
#include "trees/jurisdictions.h"
#include "trees/place_rules.h"
#include "trees/place_text.h"

namespace ts {

namespace {

// A part that names colonial America, not a place ("Colonial America").
bool ColonialPart(std::string_view part) {
    std::string l = LowerAz(TrimBlanks(part));
    while (!l.empty() && l.back() == '.') l.pop_back();
    return std::any_of(std::begin(PlaceRules::ColonialParts), std::end(PlaceRules::ColonialParts),
                       [&](std::string_view w) { return l == w; });
}

// A part that is only a county word ("Berks, Co., Penn."), with a state after it.
bool LoneCountyWord(const std::vector<std::string>& j, size_t i) {
    const std::string l = LowerAz(j[i]);
    if (std::none_of(std::begin(PlaceRules::CountyWords), std::end(PlaceRules::CountyWords),
                     [&](std::string_view w) { return l == LowerAz(w); }))
        return false;
    for (size_t k = i + 1; k < j.size(); ++k)
        if (!j[k].empty())
            return StateOfText(j[k]) != 0 || !JurisdictionRowsOf(j[k]).empty();
    return false;
}

}  // namespace

// The parts naming colonial America read past, and a lone county word
// joined to the part before it ("Amity, Berks., Co., Penn.": the county Berks.).
void JoinAndDropParts(std::vector<std::string>& j) {
    std::vector<std::string> out;
    out.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        if (j.size() > 1 && ColonialPart(j[i]))
            continue;
        if (!out.empty() && LoneCountyWord(j, i) && !out.back().empty()) {
            out.back() += " " + j[i];
            continue;
        }
        out.push_back(j[i]);
    }
    j = std::move(out);
}

std::string DivisionCore(std::string_view county) {
    const std::string t = TrimBlanks(county);
    for (const std::string_view w : PlaceRules::DivisionWords)
        if (t.size() > w.size() && LowerAz(std::string_view(t).substr(t.size() - w.size())) == w)
            return TrimBlanks(std::string_view(t).substr(0, t.size() - w.size()));
    return t;
}

bool DivisionWordFits(std::string_view written, int state, std::string_view dataCounty) {
    if (IsTerritory(state) || DivisionCore(written) == TrimBlanks(written))
        return true;
    return DivisionCore(dataCounty) != TrimBlanks(dataCounty);
}

}  // namespace ts
