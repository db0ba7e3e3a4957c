/*
 * Reads a '|'-separated text of feature names and finds the further names of the places that were
 * kept. ReadAllNames checks the header and holds each well-formed row as id and name in one shared
 * text. KeptVariants then copies the names whose id a kept place bears into a map by id, and
 * VariantsOf looks up one place in that map and leaves out names that fold alike. The steps run in
 * that order, and a successful KeptVariants uses the held rows up.
 */
#include "builder/all_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "common/cp437.h"
#include "common/text.h"
#include "names/name_fold.h"
#include "records/state_file_format.h"

namespace ts {

namespace {

std::string_view Strip(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

void Split(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

void HoldRow(std::string_view line, const AllNamesColumns& cols, HeldNames& held) {
    // Kept between calls to reuse its memory; its views point into line and mean nothing once the
    // call is over.
    static thread_local std::vector<std::string_view> f;
    Split(line, f);
    ++held.rowsRead;
    // The exact count also keeps the column indexes below within f.
    if (static_cast<int>(f.size()) != cols.fieldCount) {
        ++held.malformed;
        return;
    }
    const std::string_view id = Strip(f[cols.featureId]);
    bool cut = false;
    const std::string name = Cp437Name(f[cols.name], PlaceNameWidth, cut);
    if (id.empty() || id.size() > 255 || name.empty()) {
        ++held.malformed;
        return;
    }
    // The row is noted before the appends, while text.size() is still its start: at 100 with a
    // 7-byte id, the name begins at 107.
    held.rows.push_back(
        {held.text.size(), static_cast<uint16_t>(id.size()), static_cast<uint16_t>(name.size())});
    held.text.append(id);
    held.text.append(name);
}

}  // namespace

bool ParseAllNamesHeader(std::string_view line, AllNamesColumns& cols) {
    // A byte order mark would stay glued to the first column name and keep it from matching.
    if (line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0)
        line.remove_prefix(3);
    std::vector<std::string_view> fields;
    Split(Strip(line), fields);
    cols = AllNamesColumns{};
    cols.fieldCount = static_cast<int>(fields.size());
    bool placesColumn = false;
    for (int i = 0; i < cols.fieldCount; ++i) {
        const std::string f = LowerAz(Strip(fields[i]));
        if (f == "feature_id")
            cols.featureId = i;
        else if (f == "feature_name")
            cols.name = i;
        else if (f == "feature_name_official")
            cols.official = i;
        else if (f == "citation")
            cols.citation = i;
        else if (f == "ending_date")
            cols.endingDate = i;
        else if (f == "feature_class" || f.rfind("prim_lat", 0) == 0 ||
                 f.rfind("primary_lat", 0) == 0)
            placesColumn = true;
    }
    // A class or primary latitude column marks a file of places, which also has ids and names, so
    // such a header is refused.
    return cols.featureId >= 0 && cols.name >= 0 && !placesColumn;
}

bool ReadAllNames(std::string_view header, LineReader& in, HeldNames& held) {
    AllNamesColumns cols;
    // On a wrong header neither in nor held has been touched.
    if (!ParseAllNamesHeader(header, cols))
        return false;
    std::string line;
    bool tooLong = false;
    while (NextLine(in, line, tooLong)) {
        if (tooLong) {
            ++held.rowsRead;
            ++held.malformed;
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty())
            HoldRow(line, cols, held);
    }
    return true;
}

VariantNames KeptVariants(HeldNames& held, const std::vector<HeldState>& byState) {
    return KeptVariants(held, [&](const std::function<void(std::string_view)>& take) {
        for (const HeldState& state : byState)
            for (const HeldPlace& p : state.places) take(HeldText(state, p.featureId));
        return true;
    });
}

VariantNames KeptVariants(HeldNames& held, const KeptIds& eachKeptId) {
    VariantNames out;
    // Without an AllNames file there is nothing to look up: no set of every
    // feature id.
    if (held.rows.empty())
        return out;
    // The ids of the rows, each marked when a kept place bears it: what is
    // held grows with the AllNames rows, not with the places.
    std::unordered_map<std::string_view, bool> kept;
    // The keys are views into held.text, so it must not change until the lookups are done. Rows
    // with the same id share one entry.
    for (const HeldNames::Row& r : held.rows) kept.emplace(std::string_view(held.text.data() + r.at, r.idLength), false);
    if (!eachKeptId([&](std::string_view id) {
            if (const auto it = kept.find(id); it != kept.end())
                it->second = true;
        })) {
        out.failed = true;
        return out;
    }
    for (const HeldNames::Row& r : held.rows) {
        const std::string_view id(held.text.data() + r.at, r.idLength);
        if (id.empty() || !kept.at(id)) {
            ++out.passedOver;
            continue;
        }
        // The name is copied out of the shared text, so it outlives the reset of held below.
        out.byFeature[std::string(id)].emplace_back(held.text, r.at + r.idLength, r.nameLength);
    }
    held = HeldNames{};
    return out;
}

std::vector<std::string> VariantsOf(std::string_view name, std::string_view featureId,
                                    const VariantNames& names) {
    std::vector<std::string> out;
    if (featureId.empty() || names.byFeature.empty())
        return out;
    const auto it = names.byFeature.find(std::string(featureId));
    if (it == names.byFeature.end())
        return out;
    // Names the searches cannot tell apart from the place's own, or from
    // each other (folded as they fold both sides, " (historical)" dropped),
    // add nothing. A set, not a list: a feature may have a million names.
    auto key = [](std::string_view n) {
        std::string folded = FoldName(n);
        DropHistorical(folded);
        return folded;
    };
    // Starting with the place's own key makes insert refuse that name just as it refuses a repeat;
    // of names with one key the first row's spelling stays.
    std::unordered_set<std::string> seen{key(name)};
    for (const std::string& v : it->second)
        if (seen.insert(key(v)).second)
            out.push_back(v);
    return out;
}

}  // namespace ts
