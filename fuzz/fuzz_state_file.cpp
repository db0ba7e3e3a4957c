// Any bytes as a state file, searched by every SearchType.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "records/group_index.h"
#include "search/state_search.h"

namespace {

struct CountSink : ts::MatchSink {
    size_t matches = 0;
    bool Matched(const ts::MatchRecord& r) override {
        ++matches;
        if (ts::MatchLine(r).empty())
            std::abort();
        return true;
    }
};

const std::string& Directory() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/townscope-fuzz-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const keys[] = {"A", "SPRINGFIELD", "VILLE",  "JEFFERSON",
                                       "S", "\xFF",        "ZZZ ZZ", "B"};
    const std::string key = size > 0 ? keys[data[0] % 8] : "A";
    const std::string path = Directory() + "/TWS.AL";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 1)
        std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    // Half the inputs have a group index beside them, made from the same
    // file, so that the jump to a group is fuzzed too.
    const std::string indexPath = ts::GroupIndexPath(path);
    unlink(indexPath.c_str());
    ts::GroupIndex index;
    if (size > 0 && (data[0] & 0x80) && ts::BuildGroupIndex(path, index)) {
        const std::string bytes = ts::GroupIndexBytes(index);
        if (FILE* idx = std::fopen(indexPath.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), idx);
            std::fclose(idx);
        }
    }
    for (int type = 1; type <= 8; ++type) {
        ts::SearchQuery q;
        q.SearchType = type;
        q.SearchKey = key;
        ts::PrepareQuery(q);
        if (type == 5) {
            ts::SetSearchCenter("403000N 1050000W", 99, q.Center, q.Box);
            q.Box = {-32000, 32000, -32000, 32000};
            q.RadiusSquared = 9801;
            // A centre place of an empty name, as a chosen centre is passed over.
            q.HasCentrePlace = true;
            q.CentrePlace.State = {"AL", "Alabama"};
        }
        ts::EngineState engine;
        CountSink sink;
        ts::SearchStateFile(q, {"AL", "Alabama"}, Directory(), engine, sink);
    }
    return 0;
}
