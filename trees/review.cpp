/*
 * Builds the tab-separated table in which a person settles doubtful places. ReviewTable sorts the
 * answers into four groups, puts the most used first in each, and writes them through Row, which
 * gathers the answer, the reason, what would settle it and the candidates from the other
 * functions. Choices already made come from an optional choices file, matched by the guarded text
 * of the place. Rows of that file with a choice whose place is not among the answers follow at the
 * end.
 */
#include "trees/review.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text_guard.h"
#include "output/finder_formats.h"
#include "trees/place_text.h"

namespace ts {

namespace {

// A county as a choice names it: "Lancaster County, PA".
std::string CountyChoice(const AreaAnswer& area) {
    // CountyCore is called only for marked, and its result is dropped; " County" is added when
    // marked stays false.
    const std::string name = Utf8FromCp437(area.county);
    bool marked = false;
    CountyCore(name, &marked);
    return name + (marked ? "" : " County") + ", " + StateAbbreviations[area.state];
}

// The feature id leads, so that two towns of the same name and county can still be told apart. A
// town without one is named by the rest alone.
std::string TownChoice(const StoredMatch& m) {
    const std::string named = ShownName(View(m)) + " (" + ShownCounty(View(m)) + ") " + m.State.abbreviation;
    return m.FeatureId.empty() ? named : PrintableText(m.FeatureId) + " " + named;
}

// A field of the file: shown safely, never a formula, and in double quotes
// where it begins with one (as a spreadsheet reads such a field).
std::string Field(const std::string& text) {
    // The quote test must look at the guarded text, since that is what gets written. A text that
    // still begins with a quote is wrapped and its quotes doubled: "Old" Town becomes """Old""
    // Town". A quote further in changes nothing.
    const std::string t = SpreadsheetGuarded(GuardedText(text));
    if (t.empty() || t[0] != '"')
        return t;
    std::string out = "\"";
    for (char c : t) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Position(double latitude, double longitude) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f %.5f", latitude, longitude);
    return buf;
}

std::string AnswerText(const ResolvedPlace& a) {
    // A position answer is shown by its coordinates; without an area to read them from it falls
    // back to StandardText.
    const std::string standard =
        a.level == ResolveLevel::Position && !a.areas.empty()
            ? "position " + Position(a.areas[0].latitude, a.areas[0].longitude)
            : StandardText(a);
    // Tested before the status, because under a choice the statuses read differently: Outside is a
    // person's "abroad" and None a person's "skipped", not results of the search.
    if (a.how == ResolveHow::Chosen)
        return "chosen: " + (a.status == ResolveStatus::Outside ? std::string("abroad")
                             : a.status == ResolveStatus::None ? std::string("skipped")
                                                               : standard);
    switch (a.status) {
        case ResolveStatus::Unique:
            return std::string("unique ") + HowWord(a.how) + " " + LevelWord(a.level) + ": " + standard;
        case ResolveStatus::Ambiguous:
        {
            const size_t n = a.candidates.size() + a.areas.size();
            return "ambiguous: " + std::to_string(n) + (n == 1 ? " candidate" : " candidates");
        }
        case ResolveStatus::Outside: return "outside";
        case ResolveStatus::None: break;
    }
    return "none";
}

// The first test that holds gives the reason, so the order is a ranking: a flag outranks even a
// choice, and a chosen state reads "your choice", not "names only a state". A unique answer below
// state level, without flags and not chosen, gives an empty reason.
std::string WhyText(const ResolvedPlace& a) {
    if (a.flags)
        return FlagText(a.flags);
    if (a.how == ResolveHow::Chosen)
        return "your choice";
    if (a.status == ResolveStatus::Ambiguous)
        return "several places of the name";
    if (a.status == ResolveStatus::None)
        return "not found in the data";
    if (a.status == ResolveStatus::Outside)
        return "names a place abroad";
    if (a.level == ResolveLevel::State)
        return "names only a state";
    return {};
}

bool StateOnly(const ResolvedPlace& a) {
    return a.how != ResolveHow::Chosen && a.status == ResolveStatus::Unique && a.level == ResolveLevel::State;
}

// The seven fields must keep the order of the header in ReviewTable. The uses and SettledBy skip
// Field because they are digits and fixed words. A chosen place lists no candidates.
std::string Row(const ResolvedPlace& a, const std::string& choice) {
    return Field(a.place) + "\t" + std::to_string(a.uses) + "\t" + Field(AnswerText(a)) + "\t" +
           Field(WhyText(a)) + "\t" + SettledBy(a) + "\t" + Field(choice) + "\t" +
           Field(a.how == ResolveHow::Chosen ? std::string() : ChoosableCandidates(a)) + "\n";
}

}  // namespace

std::string SettledBy(const ResolvedPlace& a) {
    if (a.how == ResolveHow::Chosen)
        return "chosen";
    if (a.status == ResolveStatus::Outside)
        return "abroad, or a choice";
    if (a.status == ResolveStatus::Unique && a.level == ResolveLevel::State)
        return "a county";
    // Comes before the candidates are compared, so a place flagged as lacking its state asks for
    // that first.
    if (a.flags & FlagNoState)
        return "a state";
    if (a.status == ResolveStatus::Ambiguous) {
        // Sets count the distinct values among towns and areas together. Candidates in PA and NE
        // ask for "a state", those in two counties of PA for "a county", and two in one county for
        // "a choice", as neither would part them.
        std::unordered_set<std::string> states, counties;
        for (const StoredMatch& m : a.candidates) {
            states.insert(m.State.abbreviation);
            counties.insert(m.State.abbreviation + "|" + m.County);
        }
        for (const AreaAnswer& area : a.areas) {
            states.insert(StateAbbreviations[area.state]);
            counties.insert(std::string(StateAbbreviations[area.state]) + "|" + area.county);
        }
        if (states.size() > 1)
            return "a state";
        if (counties.size() > 1)
            return "a county";
    }
    return "a choice";
}

std::string ChoosableCandidates(const ResolvedPlace& a, size_t max) {
    std::vector<std::string> all;
    for (const StoredMatch& m : a.candidates) all.push_back(TownChoice(m));
    // An area with state 0 is passed over, so it counts neither in the list nor in the number
    // after "+".
    for (const AreaAnswer& area : a.areas)
        if (area.state > 0)
            all.push_back(area.county.empty() ? std::string(StateNames[area.state]) : CountyChoice(area));
    std::string out;
    // With 43 candidates and max 40, forty are listed and " | +3 more" follows. No candidates give
    // an empty string.
    const size_t shown = std::min(all.size(), max);
    for (size_t i = 0; i < shown; ++i) out += (i ? " | " : "") + all[i];
    if (all.size() > shown)
        out += " | +" + std::to_string(all.size() - shown) + " more";
    return out;
}

std::string ReviewTable(const std::vector<ResolvedPlace>& answers, unsigned accept,
                        const ChoicesFile* kept, const std::string& treeName) {
    // emplace keeps the first row when a place occurs twice. The pointers lead into kept->rows,
    // which must stay unchanged while the table is built. Lookups below use GuardedText, so a row
    // is found only if its place is in that form.
    std::unordered_map<std::string, const ChoiceRow*> rowOf;
    if (kept)
        for (const ChoiceRow& r : kept->rows) rowOf.emplace(r.place, &r);
    // The rest, the places naming only a state, those read as abroad (one
    // may be a US place misread: no US place is left out), the places chosen.
    std::vector<size_t> groups[4];
    std::unordered_set<std::string> inTree;
    for (size_t i = 0; i < answers.size(); ++i) {
        const ResolvedPlace& a = answers[i];
        // Noted for each answer, even one that gets no row, so its kept row is not reported as
        // missing from the tree.
        inTree.insert(GuardedText(a.place));
        double lat = 0, lon = 0;
        // Only the result matters here; lat and lon are not used. Chosen and abroad answers get a
        // row whatever it says, while the rest get one only if no position is written or a flag is
        // set.
        const bool written = WrittenPosition(a, accept, lat, lon);
        if (a.how == ResolveHow::Chosen)
            groups[3].push_back(i);
        else if (a.status == ResolveStatus::Outside)
            groups[2].push_back(i);
        else if (!(written && a.flags == 0))
            groups[StateOnly(a) ? 1 : 0].push_back(i);
    }
    std::string out = std::string(ChoicesMark) + " for " + Field(treeName) +
                      ": fill in the column choice, then run tws-find --choices with this file\n"
                      "place\tuses\tanswer\twhy\tsettle\tchoice\tcandidates\n";
    for (std::vector<size_t>& g : groups) {
        // A stable sort leaves places with equal uses in the order of the answers, so the same
        // input gives the same file.
        std::stable_sort(g.begin(), g.end(), [&](size_t x, size_t y) { return answers[x].uses > answers[y].uses; });
        for (size_t i : g) {
            const auto it = rowOf.find(GuardedText(answers[i].place));
            out += Row(answers[i], it == rowOf.end() ? std::string() : it->second->choiceText);
        }
    }
    // A choice is never lost: the rows of places this tree no longer names
    // stay, for a later version of the tree that names them again.
    if (kept)
        for (const ChoiceRow& r : kept->rows)
            if (!inTree.count(r.place) && !r.choiceText.empty())
                out += Field(r.place) + "\t0\t\t\tnot in this tree\t" + Field(r.choiceText) + "\t\n";
    return out;
}

// Without a choices file the choice column is empty and no rows are added at the end.
std::string ReviewList(const std::vector<ResolvedPlace>& answers, unsigned accept) {
    return ReviewTable(answers, accept, nullptr, "");
}

}  // namespace ts
