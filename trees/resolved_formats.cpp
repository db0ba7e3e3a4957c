// The answers of resolve as CSV, JSON and NDJSON.
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text_guard.h"
#include "output/finder_formats.h"
#include "search/match_record.h"
#include "trees/place_text.h"
#include "trees/resolve.h"

namespace ts {

namespace {

// ordered_json keeps keys in the order they are added, so these six follow whatever o already
// holds. AddAreaFields adds the same six in the same order; a change here belongs there too, or
// towns and areas get different shapes.
void AddPlaceFields(nlohmann::ordered_json& o, const StoredMatch& m) {
    const DecodedPosition p = DecodePosition(m.Position);
    o["state"] = m.State.abbreviation;
    o["name"] = ShownName(View(m));
    o["county"] = ShownCounty(View(m));
    o["latitude"] = Rounded(p.Latitude, 5);
    o["longitude"] = Rounded(p.Longitude, 5);
    o["feature_id"] = PrintableText(m.FeatureId);
}

void AddAreaFields(nlohmann::ordered_json& o, const AreaAnswer& area, bool position) {
    o["state"] = StateAbbreviations[area.state];
    o["name"] = "";
    // The county is converted from code page 437 because dump throws on a string that is not valid
    // UTF-8.
    o["county"] = Utf8FromCp437(area.county);
    if (position) {
        o["latitude"] = Rounded(area.latitude, 5);
        o["longitude"] = Rounded(area.longitude, 5);
    } else {
        // A position held back becomes null, not 0, which a reader would plot as a real point.
        o["latitude"] = nullptr;
        o["longitude"] = nullptr;
    }
    o["feature_id"] = "";
}

// Appends ",field" for each field.
void AddFields(std::string& out, std::initializer_list<std::string_view> fields) {
    // The comma goes before the first field too, so out must already end in a field, or be joined
    // to text that does, as ResolvedCsv does after the how word.
    for (std::string_view f : fields) {
        out += ',';
        out += f;
    }
}

// The fields of an answer after place, status and how, as CSV.
std::string CsvAnswerFields(const ResolvedPlace& a, unsigned accept) {
    std::string out;
    // A Unique answer at Town level must hold a candidate, and a Unique answer at another level an
    // area: the first element is read without a test.
    if (a.status == ResolveStatus::Unique && a.level == ResolveLevel::Town) {
        const StoredMatch& m = a.candidates[0];
        const DecodedPosition p = DecodePosition(m.Position);
        AddFields(out, {CsvText(m.State.abbreviation), CsvText(ShownName(View(m))), CsvText(ShownCounty(View(m))),
                        Number(p.Latitude, 5), Number(p.Longitude, 5), CsvText(PrintableText(m.FeatureId))});
    } else if (a.status == ResolveStatus::Unique) {
        const AreaAnswer& area = a.areas[0];
        // A state's centre is shown only if accept has AcceptState or a person chose the state;
        // other area levels show theirs regardless. With accept 0, a state that was not chosen
        // gets two empty columns. JsonAnswer makes the same test, so change both together.
        const bool position = a.level != ResolveLevel::State || (accept & AcceptState) ||
                              a.how == ResolveHow::Chosen;
        AddFields(out, {StateAbbreviations[area.state], "", CsvText(Utf8FromCp437(area.county)),
                        position ? Number(area.latitude, 5) : std::string(),
                        position ? Number(area.longitude, 5) : std::string(), ""});
    } else {
        // Six commas are six empty fields, state to feature_id, which keeps level in the tenth
        // column.
        out += ",,,,,,";
    }
    const bool level = a.status == ResolveStatus::Unique || a.status == ResolveStatus::Ambiguous;
    AddFields(out, {level ? LevelWord(a.level) : "", FlagText(a.flags), CsvText(StandardText(a))});
    return out;
}

// The first six keys are written for each answer. Unique then adds the place fields at the top
// level, Ambiguous adds a candidates array, and other statuses add neither, so a reader must look
// at status first.
nlohmann::ordered_json JsonAnswer(const ResolvedPlace& a, unsigned accept) {
    nlohmann::ordered_json o;
    o["place"] = GuardedText(a.place);
    o["status"] = StatusWord(a.status);
    o["how"] = HowWord(a.how);
    const bool level = a.status == ResolveStatus::Unique || a.status == ResolveStatus::Ambiguous;
    o["level"] = level ? LevelWord(a.level) : "";
    nlohmann::ordered_json flags = nlohmann::ordered_json::array();
    // Bit i of flags goes with PlaceFlagWords[i], so the table must stay in bit order. Without
    // flags the key still holds an empty array.
    for (int i = 0; i < PlaceFlagCount; ++i)
        if (a.flags & (1u << i))
            flags.push_back(PlaceFlagWords[i]);
    o["flags"] = flags;
    o["standard"] = StandardText(a);
    // Worked out before the branches because it governs the areas among ambiguous candidates as
    // well as a single one.
    const bool areaPosition = a.level != ResolveLevel::State || (accept & AcceptState) ||
                              a.how == ResolveHow::Chosen;
    if (a.status == ResolveStatus::Unique) {
        if (a.level == ResolveLevel::Town)
            AddPlaceFields(o, a.candidates[0]);
        else
            AddAreaFields(o, a.areas[0], areaPosition);
    } else if (a.status == ResolveStatus::Ambiguous) {
        nlohmann::ordered_json c = nlohmann::ordered_json::array();
        for (const StoredMatch& m : a.candidates) {
            nlohmann::ordered_json one;
            AddPlaceFields(one, m);
            c.push_back(one);
        }
        for (const AreaAnswer& area : a.areas) {
            nlohmann::ordered_json one;
            AddAreaFields(one, area, areaPosition);
            c.push_back(one);
        }
        o["candidates"] = c;
    }
    return o;
}

}  // namespace

std::string ResolvedCsv(const std::vector<ResolvedPlace>& answers, unsigned accept) {
    // The header must match the rows: three fields come from ResolvedCsv and nine from
    // CsvAnswerFields.
    std::string out =
        "place,status,how,state,name,county,latitude,longitude,feature_id,level,flags,standard\r\n";
    for (const ResolvedPlace& a : answers)
        out += CsvText(GuardedText(a.place)) + "," + StatusWord(a.status) + "," + HowWord(a.how) +
               CsvAnswerFields(a, accept) + "\r\n";
    return out;
}

std::string ResolvedJson(const std::vector<ResolvedPlace>& answers, unsigned accept) {
    // Made an array from the start, so that no answers give [] and not null.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ResolvedPlace& a : answers) all.push_back(JsonAnswer(a, accept));
    return all.dump(2) + "\n";
}

std::string ResolvedNdjson(const std::vector<ResolvedPlace>& answers, unsigned accept) {
    std::string out;
    // Without an indent dump writes no line breaks, and it escapes those inside strings, so each
    // answer stays on one line.
    for (const ResolvedPlace& a : answers) out += JsonAnswer(a, accept).dump() + "\n";
    return out;
}

}  // namespace ts
