// Any bytes as a state file with a partial-name index beside it: the
// partial search posts exactly the records of the same file without the
// index, for pieces of the names the file holds (as stored, upper-cased and
// folded) and a few more keys.
// Half the inputs carry the index made for the file (its records cut into
// blocks of a size the input picks), then changed at the input's offsets;
// the other half carry the input's bytes as they come.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_sinks.h"
#include "fuzz/fuzz_support.h"
#include "names/name_fold.h"
#include "search/every_place.h"
#include "search/partial_index.h"
#include "search/state_search.h"

namespace {

const ts::StateRef Alabama{"AL", "Alabama"};

using ts::fuzz::LineSink;
using ts::fuzz::NameSink;

const std::string& Indexed() {
    static const std::string dir = ts::fuzz::NewDirectory("partial-with");
    return dir;
}

const std::string& Plain() {
    static const std::string dir = ts::fuzz::NewDirectory("partial-plain");
    return dir;
}

std::vector<std::string> Partial(const std::string& dir, const std::string& key) {
    ts::SearchQuery q;
    q.SearchType = ts::CityPartial;
    q.SearchKey = key;
    ts::PrepareQuery(q);
    ts::EngineState engine;
    LineSink sink;
    ts::SearchStateFile(q, Alabama, dir, engine, sink);
    return sink.lines;
}

// Pieces of a name a person might type: the whole, and its middle.
void AddKeys(const std::string& name, std::vector<std::string>& keys) {
    std::string upper;
    for (char c : name) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    for (const std::string& whole : {upper, ts::FoldName(name)}) {
        keys.push_back(whole);
        if (whole.size() >= 4)
            keys.push_back(whole.substr(1, whole.size() / 2));
        if (whole.size() >= 3)
            keys.push_back(whole.substr(whole.size() - 3));
    }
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
    const std::string withIndex = Indexed() + "/TWS.AL";
    ts::fuzz::WriteFile(withIndex, state);
    ts::fuzz::WriteFile(Plain() + "/TWS.AL", state);
    std::string index;
    if ((flags & 1) == 0) {
        index = ts::PartialIndexBytes(withIndex, int64_t{8} << ((flags >> 1) & 15));
        for (size_t i = 0; i + 3 <= restLength && !index.empty(); i += 3)
            index[(rest[i] | (rest[i + 1] << 8)) % index.size()] = static_cast<char>(rest[i + 2]);
    } else {
        index.assign(reinterpret_cast<const char*>(rest), restLength);
    }
    ts::fuzz::WriteFile(ts::PartialIndexPath(withIndex), index);

    NameSink names;
    ts::EngineState engine;
    ts::ForEachPlace(Alabama, Plain(), engine, names);
    std::vector<std::string> keys = {"A", "QZX", "SAINT P", "ST", "VILLE"};
    for (const std::string& n : names.names) AddKeys(n, keys);
    for (const std::string& key : keys) {
        const size_t first = key.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        const std::string trimmed = key.substr(first, key.find_last_not_of(' ') - first + 1);
        const std::vector<std::string> with = Partial(Indexed(), trimmed);
        const std::vector<std::string> without = Partial(Plain(), trimmed);
        if (with != without) {
            std::fprintf(stderr, "key [%s]: %zu with the index, %zu without\n", trimmed.c_str(),
                         with.size(), without.size());
            std::abort();
        }
    }
    return 0;
}
