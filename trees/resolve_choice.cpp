// The choice among the candidates: the answer of each place from what its
// readings found (one town, the towns it may name, its county or state, or
// none), the flags a person should know of, the words the answers are
// written in, and the position --gedcom-out writes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "output/finder_formats.h"
#include "search/coordinates.h"
#include "trees/jurisdictions.h"
#include "trees/resolve_parts.h"

namespace ts {
namespace resolving {

namespace {

// How far apart two sources may put one town of one name and county.
constexpr double OverlapKm = 12.0;

// Two candidates from overlapping sources are one place: the same GNIS
// feature, or the same name and county less than OverlapKm apart. The
// first (the earlier record of the state file) answers. The candidates kept
// so far, each one's keys made once: a candidate is compared only with the
// kept ones of its state, name and county, and its feature id looked up.
struct KeptPlaces {
    using Group = std::tuple<std::string, std::string, std::string>;  // state, name, county
    std::set<std::pair<std::string, std::string>> features;          // state, feature id
    std::map<Group, std::vector<std::pair<double, double>>> positions;

    // Whether the candidate is one of those kept; if not, it is kept.
    bool Twin(const StoredMatch& m) {
        if (!m.FeatureId.empty() && features.count({m.State.abbreviation, m.FeatureId}))
            return true;
        double latitude = 0, longitude = 0;
        DegreesOf(m.Position, latitude, longitude);
        auto& near = positions[{m.State.abbreviation, ComparisonForm(m.Name), CountyKey(m.County)}];
        for (const auto& [la, oa] : near)
            if (GreatCircleMiles(la, oa, latitude, longitude) * 1.609344 < OverlapKm)
                return true;
        Keep(m, near, latitude, longitude);
        return false;
    }
    void Keep(const StoredMatch& m, std::vector<std::pair<double, double>>& near, double latitude,
              double longitude) {
        if (!m.FeatureId.empty())
            features.emplace(m.State.abbreviation, m.FeatureId);
        near.emplace_back(latitude, longitude);
    }
    // One kept already, twin or not.
    void Keep(const StoredMatch& m) {
        double latitude = 0, longitude = 0;
        DegreesOf(m.Position, latitude, longitude);
        Keep(m, positions[{m.State.abbreviation, ComparisonForm(m.Name), CountyKey(m.County)}],
             latitude, longitude);
    }
};

void TownAnswer(ResolvedPlace& a, ResolveHow how, std::vector<Candidate>& c, const Wanted& w) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& x, const Candidate& y) {
        if (x.distance != y.distance)
            return x.distance < y.distance;
        if (x.state != y.state)
            return x.state < y.state;
        return x.ordinal < y.ordinal;
    });
    a.how = how;
    a.level = ResolveLevel::Town;
    a.flags |= w.text.flags;
    KeptPlaces kept;
    for (const StoredMatch& m : a.candidates) kept.Keep(m);
    for (Candidate& k : c)
        if (!kept.Twin(k.match))
            a.candidates.push_back(std::move(k.match));
    a.status = a.candidates.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
    if (a.status == ResolveStatus::Unique && w.text.state == 0)
        a.flags |= FlagNoState;
    if (how != ResolveHow::Soundex && how != ResolveHow::Fuzzy)
        return;
    a.flags |= FlagGuess;
    if (a.status == ResolveStatus::Unique &&
        NameSimilarity(w.key, ComparisonForm(a.candidates[0].Name)) < NearNameSimilarity) {
        a.status = ResolveStatus::Ambiguous;
        a.flags |= FlagFarName;
    }
}

// A town found outside the county written is taken for a county that
// changed (historical counties, an independent city beside its county) or
// a slip of the pen only when it lies near the county written, if the state
// has one of that name; farther, it may be another place of the same name.
constexpr double CountyReachKm = 50.0;

void FarFromTheCountyWritten(ResolvedPlace& a, const std::vector<AreaAnswer>& written) {
    if (a.status != ResolveStatus::Unique || written.empty())
        return;
    double lat = 0, lon = 0;
    DegreesOf(a.candidates[0].Position, lat, lon);
    for (const AreaAnswer& c : written)
        if (GreatCircleMiles(lat, lon, c.latitude, c.longitude) * 1.609344 <= CountyReachKm)
            return;
    a.status = ResolveStatus::Ambiguous;
    a.flags |= FlagCountyFar;
}

void AreaAnswerOf(ResolvedPlace& a, std::vector<AreaAnswer>& areas, const Wanted& w) {
    a.how = ResolveHow::Exact;
    a.level = w.wantState ? ResolveLevel::State : ResolveLevel::County;
    a.flags |= w.text.flags;
    a.areas = std::move(areas);
    a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
    if (a.status == ResolveStatus::Unique && w.text.state == 0)
        a.flags |= FlagNoState;
}

// How a reading under a jurisdiction of the past may answer: as any
// reading, held back (answered, never unique: a person settles it), or
// not at all. The dates of the place's events decide: a successor is
// taken where every dated use falls within the years the old name held its
// land; uses outside them, or an undated place or one used on both sides of
// the change, take it only where town and county match exactly. A place
// whose state part names no state of today ("Ohio Territory") has no other
// reading: it is held back rather than refused.
enum class Under { Taken, Held, Refused };

Under UnderFormer(const Wanted& w, const PlaceInput& in, bool exact) {
    if (w.text.formerRow < 0)
        return Under::Taken;
    const TimeFit fit = FitOfYears(w.text.formerRow, in.firstYear, in.lastYear);
    if (fit == TimeFit::Within || (fit != TimeFit::Outside && exact))
        return Under::Taken;
    return w.text.formerOnly ? Under::Held : Under::Refused;
}

// The candidates of a reading under a jurisdiction of the past that lie in
// its old land (the District's Alexandria County is Alexandria and
// Arlington, not all Virginia).
void KeepToFormerLand(const Wanted& w, std::vector<Candidate>& c) {
    c.erase(std::remove_if(c.begin(), c.end(),
                           [&](const Candidate& k) {
                               return !InFormerLand(w.text.formerRow, CountyKey(k.match.County));
                           }),
            c.end());
}
void KeepToFormerLand(const Wanted& w, std::vector<AreaAnswer>& areas) {
    areas.erase(std::remove_if(areas.begin(), areas.end(),
                               [&](const AreaAnswer& k) {
                                   return !k.county.empty() &&
                                          !InFormerLand(w.text.formerRow, CountyKey(k.county));
                               }),
                areas.end());
}

void Hold(ResolvedPlace& a, Under u) {
    if (u == Under::Held && a.status == ResolveStatus::Unique)
        a.status = ResolveStatus::Ambiguous;
}

// A town of the name of a county the tree writes elsewhere, lying in
// another county ("Ector Texas": the town Ector is in Fannin County): the
// county of the name.
void CountyOfTheTownsName(ResolvedPlace& a, const Wanted& w, Found& f) {
    if (!w.countyInTree || f.areas.empty() || a.candidates.empty() ||
        CountyKey(a.candidates[0].County) == w.areaKey)
        return;
    a.level = ResolveLevel::County;
    a.how = ResolveHow::Exact;
    a.candidates.clear();
    a.areas = std::move(f.areas);
    a.flags |= FlagCountyByHabit;
    a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
}

// The written county where the state has it and holds no such town, when
// the written state is one that took over the land of the successor the
// county is in: "Lexington, Fayette, Virginia" is no Lexington of Virginia.
bool CountyOfASuccessor(const std::vector<int>& readings, const std::vector<Wanted>& wanted,
                        const std::vector<Found>& found, int r) {
    if (found[r].countyHere || wanted[r].countyKey.empty())
        return false;
    return std::any_of(readings.begin(), readings.end(), [&](int o) {
        return wanted[o].text.formerRow >= 0 && found[o].countyHere;
    });
}

// A town the data lacks in a county it has: the county answers, written
// only under --accept county.
bool TownUnknown(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                 const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    for (int r : readings) {
        const Wanted& w = wanted[r];
        KeepToFormerLand(w, found[r].written);
        if (w.text.scope != PlaceScope::Town || w.countyKey.empty() || found[r].written.empty())
            continue;
        const Under u = UnderFormer(w, in, true);
        if (u == Under::Refused)
            continue;
        a.how = ResolveHow::Exact;
        a.level = ResolveLevel::County;
        a.flags = w.text.flags | FlagTownUnknown | (w.text.state == 0 ? FlagNoState : 0u);
        a.candidates.clear();
        a.areas = std::move(found[r].written);
        a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        Hold(a, u);
        return true;
    }
    return false;
}

// A county written that the written state has keeps the place there: the
// states that took over land of the written one are not looked in
// ("Springfield, Washington, Virginia" is not Kentucky's Springfield).
void KeepToTheWrittenCounty(const std::vector<int>& readings, const std::vector<Wanted>& wanted,
                            std::vector<Found>& found) {
    const bool here = std::any_of(readings.begin(), readings.end(), [&](int r) {
        return wanted[r].text.formerRow < 0 && found[r].countyHere;
    });
    if (!here)
        return;
    for (const int r : readings) {
        if (wanted[r].text.formerRow < 0)
            continue;
        Found& f = found[r];
        for (std::vector<Candidate>& s : f.step) s.clear();
        f.elsewhere.clear();
        f.areas.clear();
        f.written.clear();
        f.countyHere = f.areaHere = false;
    }
}

static const ResolveHow StepHows[StepCount] = {ResolveHow::Exact, ResolveHow::Variant,
                                               ResolveHow::Soundex, ResolveHow::Fuzzy};

// The town of the first reading (of those read for a town first, or for a
// county first) that a step from `from` to `to` found, as its jurisdiction allows.
bool TownOfReadings(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                    const std::vector<Wanted>& wanted, std::vector<Found>& found, int from, int to,
                    bool afterAreas) {
    for (int r : readings) {
        if (wanted[r].townAfterAreas != afterAreas)
            continue;
        for (int s = from; s < to; ++s) {
            KeepToFormerLand(wanted[r], found[r].step[s]);
            if (found[r].step[s].empty())
                continue;
            const bool exact = s < SoundexStep && (!wanted[r].countyKey.empty() ||
                                                   FormerHasNoCounties(wanted[r].text.formerRow));
            const Under u = UnderFormer(wanted[r], in, exact);
            if (u == Under::Refused)
                break;
            TownAnswer(a, StepHows[s], found[r].step[s], wanted[r]);
            Hold(a, u);
            if (s < SoundexStep)
                CountyOfTheTownsName(a, wanted[r], found[r]);
            return true;
        }
    }
    return false;
}

// The town of the name outside the county written, where the state holds
// no such town in it: near the county written, or the county itself.
bool ElsewhereOfReadings(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                         const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    for (int r : readings) {
        const Under u = UnderFormer(wanted[r], in, false);
        KeepToFormerLand(wanted[r], found[r].elsewhere);
        if (found[r].elsewhere.empty() || u == Under::Refused)
            continue;
        TownAnswer(a, ResolveHow::Exact, found[r].elsewhere, wanted[r]);
        a.flags |= FlagCountyDiffers;
        FarFromTheCountyWritten(a, found[r].written);
        if (a.flags & FlagCountyFar) {
            // The town of the name in the county written is one the data lacks.
            a.level = ResolveLevel::County;
            a.flags |= FlagTownUnknown;
            a.candidates.clear();
            a.areas = std::move(found[r].written);
            a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        }
        Hold(a, CountyOfASuccessor(readings, wanted, found, r) ? Under::Held : u);
        return true;
    }
    return false;
}


}  // namespace

// The answer of a place from what its readings found, in the order a
// person would trust them: a town found exactly or by a former name in the
// first reading that has one; the town elsewhere in its state when the
// written county holds none; the county or the state the place names; a
// town found by sound or as a near miss when it is unique; the county
// written for a town the data lacks; and then the guesses that are not.
ResolvedPlace Answer(const PlaceInput& in, const std::vector<int>& readings,
                     const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    ResolvedPlace a;
    a.place = in.text;
    a.form = in.form;
    const PlaceText& first = wanted[readings[0]].text;
    if (first.scope == PlaceScope::Outside) {
        a.status = ResolveStatus::Outside;
        return a;
    }
    KeepToTheWrittenCounty(readings, wanted, found);
    if (TownOfReadings(a, in, readings, wanted, found, ExactStep, SoundexStep, false) ||
        ElsewhereOfReadings(a, in, readings, wanted, found))
        return a;
    for (int r : readings) {
        const Under u = UnderFormer(wanted[r], in, true);
        KeepToFormerLand(wanted[r], found[r].areas);
        if (found[r].areas.empty() || u == Under::Refused)
            continue;
        AreaAnswerOf(a, found[r].areas, wanted[r]);
        Hold(a, u);
        return a;
    }
    if (TownOfReadings(a, in, readings, wanted, found, ExactStep, SoundexStep, true))
        return a;
    const bool guessed = TownOfReadings(a, in, readings, wanted, found, SoundexStep, StepCount, false) ||
                         TownOfReadings(a, in, readings, wanted, found, SoundexStep, StepCount, true);
    if ((guessed && a.status == ResolveStatus::Unique) || TownUnknown(a, in, readings, wanted, found) ||
        guessed)
        return a;
    a.flags |= first.flags;
    return a;
}

}  // namespace resolving

const char* StatusWord(ResolveStatus s) {
    switch (s) {
        case ResolveStatus::Unique: return "unique";
        case ResolveStatus::Ambiguous: return "ambiguous";
        case ResolveStatus::Outside: return "outside";
        case ResolveStatus::None: break;
    }
    return "none";
}

const char* HowWord(ResolveHow h) {
    switch (h) {
        case ResolveHow::Exact: return "exact";
        case ResolveHow::Variant: return "variant";
        case ResolveHow::Soundex: return "soundex";
        case ResolveHow::Fuzzy: return "fuzzy";
        case ResolveHow::Chosen: return "chosen";
        case ResolveHow::Empty: break;
    }
    return "";
}

const char* LevelWord(ResolveLevel l) {
    switch (l) {
        case ResolveLevel::County: return "county";
        case ResolveLevel::State: return "state";
        case ResolveLevel::Position: return "position";
        case ResolveLevel::Town: break;
    }
    return "town";
}

bool ParseAccept(std::string_view list, unsigned& accept, std::string& why) {
    accept = 0;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string word = LowerAz(TrimBlanks(list.substr(start, comma - start)));
        if (word == "soundex")
            accept |= AcceptSoundex;
        else if (word == "fuzzy")
            accept |= AcceptFuzzy;
        else if (word == "state")
            accept |= AcceptState;
        else if (word == "county")
            accept |= AcceptCounty;
        else {
            why = "--accept takes soundex, fuzzy, state and county (comma-separated), not \"" + word +
                  "\"";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

bool WrittenPosition(const ResolvedPlace& a, unsigned accept, double& latitude,
                     double& longitude) {
    // A chosen place is the person's word: written whatever its kind.
    if (a.how == ResolveHow::Chosen && a.status == ResolveStatus::Unique)
        accept |= AcceptSoundex | AcceptFuzzy | AcceptState | AcceptCounty;
    // A place that names no state may lie abroad: a tree's bare
    // "Scarborough" may be England's. A town the data lacks is only near
    // its county's centre.
    if (a.status != ResolveStatus::Unique || ((a.flags & FlagNoState) && !(accept & AcceptState)) ||
        ((a.flags & FlagTownUnknown) && !(accept & AcceptCounty)))
        return false;
    if (a.level != ResolveLevel::Town) {
        if (a.areas.empty() || (a.level == ResolveLevel::State && !(accept & AcceptState)))
            return false;
        latitude = a.areas[0].latitude;
        longitude = a.areas[0].longitude;
        return true;
    }
    if ((a.how == ResolveHow::Soundex && !(accept & AcceptSoundex)) ||
        (a.how == ResolveHow::Fuzzy && !(accept & AcceptFuzzy)) || a.candidates.empty())
        return false;
    const DecodedPosition p = DecodePosition(a.candidates[0].Position);
    latitude = p.Latitude;
    longitude = p.Longitude;
    return true;
}

std::string StandardText(const ResolvedPlace& a) {
    if (a.status != ResolveStatus::Unique)
        return {};
    std::string out;
    int state = 0;
    if (a.level == ResolveLevel::Town && !a.candidates.empty()) {
        const MatchRecord r = View(a.candidates[0]);
        out = ShownName(r) + ", " + ShownCounty(r) + ", ";
        state = StateIndexOf(r.State->abbreviation);
    } else if (!a.areas.empty()) {
        state = a.areas[0].state;
        if (a.level == ResolveLevel::County)
            out = Utf8FromCp437(a.areas[0].county) + ", ";
    }
    if (state <= 0)
        return {};
    return out + StateNames[state] + ", United States";
}

}  // namespace ts
