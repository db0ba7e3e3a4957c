// Any bytes as a state file with a name index, the code indexes and the
// spatial index beside it: the exact search and the sounds-like searches of
// each scheme post exactly the records of the same file without the
// indexes, for the names the file holds (as stored, upper-cased and folded)
// and a few more; the near misses of those names with a letter changed and
// the places nearest a few points are the same.
// Half the inputs carry the index made for the file, then changed at the
// input's offsets; the other half carry the input's bytes as they come.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/fuzz_sinks.h"
#include "fuzz/fuzz_support.h"
#include "search/every_place.h"
#include "names/name_fold.h"
#include "search/name_index.h"
#include "search/state_search.h"
#include "finder/near_miss.h"
#include "finder/nearest.h"

namespace {

const ts::StateRef Alabama{"AL", "Alabama"};

using ts::fuzz::LineSink;
using ts::fuzz::NameSink;

const std::string& Indexed() {
    static const std::string dir = ts::fuzz::NewDirectory("names-with");
    return dir;
}

const std::string& Plain() {
    static const std::string dir = ts::fuzz::NewDirectory("names-plain");
    return dir;
}

std::vector<std::string> NearMisses(const std::string& dir, const std::string& key) {
    ts::SearchQuery q;
    q.SearchType = ts::CityExact;
    q.SearchKey = key;
    ts::PrepareQuery(q);
    std::vector<std::string> out;
    for (const ts::NearMiss& m : ts::FindNearMisses(q, {Alabama}, dir))
        out.push_back(std::to_string(m.distance) + ts::MatchLine(ts::View(m.match)) + m.match.MatchedName);
    return out;
}

std::vector<std::string> Exact(const std::string& dir, const std::string& key, int type = ts::CityExact,
                               ts::SoundexScheme scheme = ts::SoundexScheme::Classic) {
    ts::SearchQuery q;
    q.SearchType = type;
    q.Scheme = scheme;
    q.SearchKey = key;
    ts::PrepareQuery(q);
    ts::EngineState engine;
    LineSink sink;
    ts::SearchStateFile(q, Alabama, dir, engine, sink);
    return sink.lines;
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
    // Each kind of index made for the file and damaged, or the input's bytes.
    for (const ts::IndexKind kind : {ts::IndexKind::Names, ts::IndexKind::Classic, ts::IndexKind::Nara,
                                     ts::IndexKind::DaitchMokotoff, ts::IndexKind::Cells}) {
        std::string index;
        if ((flags & 1) == 0) {
            // Blocks of the sorted keys and pages of their directory as
            // small as the flags ask, so that a small file has many.
            index = (flags & 2) == 0 ? ts::IndexBytes(withIndex, kind)
                                     : ts::IndexBytes(withIndex, kind, 8 + (flags >> 4 & 7) * 8,
                                                      24 + (flags >> 2 & 3) * 24);
            for (size_t i = 0; i + 3 <= restLength && !index.empty(); i += 3)
                if (rest[i + 2] % 5 == static_cast<int>(kind))
                    index[(rest[i] | (rest[i + 1] << 8)) % index.size()] = static_cast<char>(rest[i + 2]);
        } else {
            index.assign(reinterpret_cast<const char*>(rest), restLength);
        }
        ts::fuzz::WriteFile(ts::IndexPath(withIndex, kind), index);
    }

    NameSink names;
    ts::EngineState engine;
    ts::ForEachPlace(Alabama, Plain(), engine, names);
    std::vector<std::string> keys = {"A", "SAINT PAUL", "AVILLE"};
    for (const std::string& n : names.names) {
        std::string upper;
        for (char c : n) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        keys.push_back(upper);
        keys.push_back(ts::FoldName(n));
    }
    for (const std::string& key : keys) {
        const size_t first = key.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        const std::string trimmed = key.substr(first, key.find_last_not_of(' ') - first + 1);
        if (Exact(Indexed(), trimmed) != Exact(Plain(), trimmed)) {
            std::fprintf(stderr, "key [%s]: %zu with the index, %zu without\n", trimmed.c_str(),
                         Exact(Indexed(), trimmed).size(), Exact(Plain(), trimmed).size());
            std::abort();
        }
        for (const ts::SoundexScheme scheme : {ts::SoundexScheme::Classic, ts::SoundexScheme::Nara,
                                               ts::SoundexScheme::DaitchMokotoff})
            if (Exact(Indexed(), trimmed, ts::CitySounds, scheme) !=
                Exact(Plain(), trimmed, ts::CitySounds, scheme))
                std::abort();
        std::string slipped = trimmed;
        slipped[slipped.size() / 2] = slipped[slipped.size() / 2] == 'E' ? 'A' : 'E';
        if (NearMisses(Indexed(), slipped) != NearMisses(Plain(), slipped))
            std::abort();
    }
    for (const auto& [lat, lon, n] : {std::tuple{33.0, -86.5, 3}, std::tuple{0.0, 0.0, 40},
                                      std::tuple{-14.0, -170.0, 1}, std::tuple{64.0, 179.9, 500}}) {
        std::vector<std::string> a, b;
        const auto with = ts::NearestPlaces(lat, lon, n, Indexed(), &a);
        const auto without = ts::NearestPlaces(lat, lon, n, Plain(), &b);
        if (with.size() != without.size() || a != b)
            std::abort();
        for (size_t i = 0; i < with.size(); ++i)
            if (ts::MatchLine(ts::View(with[i].match)) != ts::MatchLine(ts::View(without[i].match)) ||
                with[i].miles != without[i].miles)
                std::abort();
    }
    return 0;
}
