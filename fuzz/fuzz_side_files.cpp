// Any bytes as a state file with ids and variants side files beside it: the
// side files may add variant matches and ids, but the records the search
// posts under their official names must be exactly those of the same file
// without side files, and an id given to a record is the one written for it
// (by the search, and by the pass over every place for the records kept). Half the inputs carry side files made for the file
// (ids and variants taken from the input), then changed at the input's
// offsets; the other half carry the input's bytes as they come.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "search/every_place.h"
#include "search/side_files.h"
#include "search/state_search.h"

namespace {

// The id written for a record: a check of its name and position, so that
// a record given another's id is seen. Side files of the input's own bytes
// name no such ids: there, ids are not checked.
bool madeIds = false;

std::string IdOf(std::string_view name, const uint8_t* position) {
    return std::to_string(ts::BytesCheck(position, 6, ts::BytesCheck(name.data(), name.size())));
}

void CheckFacts(const ts::StoredMatch& m) {
    if (madeIds && !m.FeatureId.empty() && m.FeatureId != IdOf(m.Name, m.Position))
        std::abort();
}

struct OfficialSink : ts::MatchSink {
    std::vector<std::string> lines;
    bool Matched(const ts::MatchRecord& r) override {
        const std::string line = ts::MatchLine(r);
        if (line.empty())
            std::abort();
        if (r.MatchedName.empty())
            lines.push_back(line);
        if (r.Kind == ts::MatchKind::Place)
            CheckFacts(ts::Keep(r));
        return true;
    }
};

const std::string& WithSides() {
    static const std::string dir = ts::fuzz::NewDirectory("side-with");
    return dir;
}

const std::string& Plain() {
    static const std::string dir = ts::fuzz::NewDirectory("side-plain");
    return dir;
}

std::vector<std::string> Official(const std::string& dir, int type, const std::string& key) {
    ts::SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    q.WantsFeatureFacts = true;
    ts::PrepareQuery(q);
    ts::EngineState engine;
    OfficialSink sink;
    ts::SearchStateFile(q, {"AL", "Alabama"}, dir, engine, sink);
    return sink.lines;
}

// Byte changes at the offsets the input names.
void Damage(std::string& bytes, const uint8_t* edits, size_t n) {
    for (size_t i = 0; i + 3 <= n && !bytes.empty(); i += 3)
        bytes[(edits[i] | (edits[i + 1] << 8)) % bytes.size()] = static_cast<char>(edits[i + 2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const int flags = data[0];
    const size_t stateLength = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    const std::string state(reinterpret_cast<const char*>(data) + 3, stateLength);
    const uint8_t* rest = data + 3 + stateLength;
    const size_t restLength = size - 3 - stateLength;
    const std::string withSides = WithSides() + "/TWS.AL";
    ts::fuzz::WriteFile(withSides, state);
    ts::fuzz::WriteFile(Plain() + "/TWS.AL", state);

    std::string ids, variants;
    madeIds = (flags & 1) == 0;
    if ((flags & 1) == 0) {
        // Side files made for the file: a variant and an id for each record,
        // from the input's bytes, then damaged by the rest of them.
        std::vector<ts::RecordSpan> spans;
        ts::PlaceRecordSpans(state, spans);
        std::vector<ts::SideRecord> records(spans.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const uint8_t b = restLength > 0 ? rest[i % restLength] : 'A';
            const std::string_view record(state.data() + spans[i].offset,
                                          static_cast<size_t>(spans[i].length));
            records[i].featureId =
                IdOf(record.substr(0, record.size() - 8),
                     reinterpret_cast<const uint8_t*>(record.data() + record.size() - 6));
            records[i].featureClass = (b & 1) ? "Populated Place" : "Locale";
            records[i].variants.push_back(std::string(1, static_cast<char>('A' + b % 26)) + "VILLE");
        }
        ids = ts::FeatureIdsBytes(state, ts::StampAt(withSides), records);
        variants = ts::VariantsBytes(state, ts::StampAt(withSides), records);
        Damage(ids, rest, (flags & 2) ? restLength / 2 : 0);
        Damage(variants, rest + restLength / 2, (flags & 4) ? restLength - restLength / 2 : 0);
    } else {
        ids.assign(reinterpret_cast<const char*>(rest), restLength / 2);
        variants.assign(reinterpret_cast<const char*>(rest) + restLength / 2,
                        restLength - restLength / 2);
    }
    ts::fuzz::WriteFile(ts::FeatureIdsPath(withSides), ids);
    ts::fuzz::WriteFile(ts::VariantsPath(withSides), variants);

    static const struct {
        int type;
        const char* key;
    } searches[] = {{ts::CityExact, "AVILLE"}, {ts::CitySounds, "BVILLE"},
                    {ts::CityPartial, "VILLE"}, {ts::CityPartial, "A"},
                    {ts::CountyCities, "A"},    {ts::CityExact, "A"}};
    for (const auto& s : searches)
        if (Official(WithSides(), s.type, s.key) != Official(Plain(), s.type, s.key))
            std::abort();
    // The pass over every place: the same places, their ids looked up as kept.
    OfficialSink with, plain;
    ts::EngineState engine;
    ts::ForEachPlace({"AL", "Alabama"}, WithSides(), engine, with);
    ts::ForEachPlace({"AL", "Alabama"}, Plain(), engine, plain);
    if (with.lines != plain.lines)
        std::abort();
    return 0;
}
