/*
 * Turns resolved places into map files: a semicolon-separated table for webtrees, or the output of
 * a map writer picked by format name. Both ways pass each answer through MapRecordOf, which drops
 * those WrittenPosition refuses, so they show the same places for the same accept. ResolvedMapOut
 * chooses between them and, for the writer formats, gets the outlines and makes the title. The
 * files come back as strings, and no state is kept between calls.
 */
#include "trees/resolved_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/cp437.h"
#include "common/states.h"

namespace ts {

namespace {

// The jurisdictions of a written place, narrowest first, blanks trimmed.
std::vector<std::string> Jurisdictions(const std::string& place) {
    // An empty part is kept so the others hold their level: "Lancaster, , PA" gives "Lancaster",
    // "" and "PA". Even an empty place gives one empty part, so the size is at least 1, which
    // ResolvedWebtreesCsv needs when it subtracts 1.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = place.find(',', start);
        std::string part =
            place.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t b = part.find_first_not_of(" \t");
        const size_t e = part.find_last_not_of(" \t");
        // In a part of blanks b is npos, and substr would throw on it.
        parts.push_back(b == std::string::npos ? std::string() : part.substr(b, e - b + 1));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// A CSV field in double quotes, quotes inside doubled, as webtrees writes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// A signed degree as webtrees keeps it: the hemisphere's letter, then the
// unsigned value.
std::string Hemisphere(double v, char positive, char negative) {
    // Rounding comes before the sign test, so a tiny negative value that rounds to zero gets the
    // positive letter. The letter carries the sign, and fabs keeps a minus out of the number.
    const double r = Rounded(v, 5);
    std::string out(1, r < 0 ? negative : positive);
    out += Number(std::fabs(r), 5);
    return out;
}

}  // namespace

// On false r is left as it was; on true it has been replaced whole, so callers can reuse one
// record through a loop.
bool MapRecordOf(const ResolvedPlace& a, unsigned accept, MapPlace& r) {
    double latitude = 0, longitude = 0;
    if (!WrittenPosition(a, accept, latitude, longitude))
        return false;
    if (a.level == ResolveLevel::Town && !a.candidates.empty()) {
        r = MapPlaceOf(View(a.candidates[0]), FormatShape{});
    } else if (!a.areas.empty()) {
        // A county or a state: named as the tree writes it, at its centre.
        const AreaAnswer& area = a.areas[0];
        r = MapPlace{};
        r.name = a.place;
        // The state number is checked before it indexes the table; one outside 1 to StateCount
        // gives an empty state.
        r.state = area.state >= 1 && area.state <= StateCount ? StateAbbreviations[area.state] : "";
        r.county = Utf8FromCp437(area.county);
        r.fields = {{"state", r.state}, {"county", r.county}};
    } else {
        return false;
    }
    // Set after both branches, so the position from WrittenPosition replaces whatever the record
    // held before.
    r.place = true;
    r.latitude = latitude;
    r.longitude = longitude;
    return true;
}

std::string ResolvedWebtreesCsv(const std::vector<ResolvedPlace>& answers, unsigned accept) {
    // A first pass finds the deepest place that will be written, since the header needs its number
    // of columns before any row. Starting at 1 leaves a Place0 column even when no place
    // qualifies.
    size_t levels = 1;
    MapPlace r;
    for (const ResolvedPlace& a : answers)
        if (MapRecordOf(a, accept, r))
            levels = std::max(levels, Jurisdictions(a.place).size());
    std::string out = "Level";
    for (size_t i = 0; i < levels; ++i) out += ";Place" + std::to_string(i);
    out += ";Longitude;Latitude;Zoom;Icon\r\n";
    for (const ResolvedPlace& a : answers) {
        if (!MapRecordOf(a, accept, r))
            continue;
        std::vector<std::string> parts = Jurisdictions(a.place);
        std::reverse(parts.begin(), parts.end());
        // Level counts from 0 at the widest: "Lancaster, Lancaster, PA, USA" has four parts and
        // gets level 3, with USA in Place0.
        out += std::to_string(parts.size() - 1);
        // Shorter places get empty columns up to levels, so the longitude stays under its heading.
        for (size_t i = 0; i < levels; ++i) {
            out += ';';
            if (i < parts.size())
                out += Quoted(parts[i]);
        }
        out += ';';
        out += Hemisphere(r.longitude, 'E', 'W');
        out += ';';
        out += Hemisphere(r.latitude, 'N', 'S');
        // Zoom and Icon are left empty.
        out += ";;\r\n";
    }
    return out;
}

std::string ResolvedMapFile(std::string_view format, const std::vector<ResolvedPlace>& answers,
                            const std::string& title, std::shared_ptr<const StateOutlines> outlines,
                            unsigned accept) {
    const auto writer = MapWriterFor(format, std::move(outlines));
    // A format without a writer gives an empty string, not an empty map.
    if (!writer)
        return {};
    // The records are gathered first because Begin takes the description, which states how many
    // there are.
    std::vector<std::pair<MapPlace, int>> shown;
    MapPlace r;
    for (const ResolvedPlace& a : answers)
        if (MapRecordOf(a, accept, r))
            shown.emplace_back(r, a.uses);
    std::string description = std::to_string(shown.size()) +
                              (shown.size() == 1 ? " place" : " places") +
                              " of the tree found, of " + std::to_string(answers.size());
    if (format == "svg")
        description += "; the area of a dot grows with the uses of the place";
    std::string out = writer->Begin({title, description});
    for (const auto& [record, uses] : shown) out += writer->Record(record, uses);
    return out + writer->End();
}

std::string ResolvedMapOut(std::string_view format, const std::vector<ResolvedPlace>& answers,
                           const std::string& file, const std::string& directory, unsigned accept) {
    // Handled before the outlines are asked for, as this table needs neither them nor a title.
    if (format == "webtrees")
        return ResolvedWebtreesCsv(answers, accept);
    std::string warning;
    auto outlines = OutlinesForFormat(format, directory, warning);
    if (!warning.empty())
        std::fprintf(stderr, "tws-find: %s\n", warning.c_str());
    // Only the last part of the path goes into the title: "trees/family.ged" gives "Places of
    // family.ged".
    const size_t slash = file.find_last_of('/');
    const std::string name =
        file == "-" ? "standard input" : file.substr(slash == std::string::npos ? 0 : slash + 1);
    return ResolvedMapFile(format, answers, "Places of " + name, std::move(outlines), accept);
}

bool IsResolvedMapFormat(std::string_view format) {
    return IsMapFormat(format) || format == "webtrees";
}

}  // namespace ts
