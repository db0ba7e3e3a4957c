// Any bytes as a state file with index bytes beside it: the exact and
// Soundex answers with the index must be those without it. Half the inputs
// carry the file's own index, changed by an edit list (entries moved to the
// reader's records and near them, bytes set); the other half carry index
// bytes as they come. The own index unchanged must agree for any file; any
// index must agree for a file whose records, as the reader reads them, are
// in first-byte order with no separator after the reader's stop. A
// difference aborts.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_sinks.h"
#include "fuzz/fuzz_support.h"
#include "records/group_index.h"
#include "search/state_search.h"
#include "tests/support/group_order.h"

namespace {

using ts::fuzz::LineSink;
const std::string& WithIndex() {
    static const std::string dir = ts::fuzz::NewDirectory("index-with");
    return dir;
}

const std::string& WithoutIndex() {
    static const std::string dir = ts::fuzz::NewDirectory("index-without");
    return dir;
}

std::vector<std::string> Lines(const std::string& dir, int type, const std::string& key) {
    ts::SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    ts::PrepareQuery(q);
    ts::EngineState engine;
    LineSink sink;
    ts::SearchStateFile(q, {"AL", "Alabama"}, dir, engine, sink);
    return sink.lines;
}

// The search key of a stored name: upper-cased, blanks trimmed, never empty.
std::string KeyOf(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    const size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos)
        return "A";
    return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// A place-mode reader after the county names and `records` place records.
bool ReaderAfter(ts::FileSource& f, ts::RecordReader& r, const std::string& path, int records) {
    if (!ts::OpenSource(f, path))
        return false;
    const ts::StateHeader header = ts::ReadStateHeader(f);
    if (header.BytesRead != ts::HeaderSize)
        return false;
    ts::StartReader(r, f);
    ts::Record rec;
    std::vector<std::string> counties;
    if (!ts::ReadCountyTable(r, std::max<int>(header.CountyCount, 0), counties))
        return false;
    for (int i = 0; i < records; ++i) ts::ReadRecord(r, rec);
    return header.CountyCount > 0;
}

// What a search of one initial's group takes from a reader.
std::vector<std::string> GroupRecords(ts::RecordReader& r, int initial) {
    std::vector<std::string> out;
    ts::Record rec;
    auto first = [&] { return rec.NameLength() > 0 ? rec.data[0] : -1; };
    bool more = ts::ReadRecord(r, rec);
    while (more && first() < initial) more = ts::ReadRecord(r, rec);
    while (more && first() == initial) {
        out.emplace_back(reinterpret_cast<const char*>(rec.data), rec.length);
        more = ts::ReadRecord(r, rec);
    }
    return out;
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

    const std::string indexed = WithIndex() + "/TWS.AL";
    ts::fuzz::WriteFile(indexed, state);
    ts::fuzz::WriteFile(WithoutIndex() + "/TWS.AL", state);
    const ts::test::ReaderView view = ts::test::ViewAsReader(indexed);
    ts::GroupIndex own;
    if (!ts::BuildGroupIndex(indexed, own))
        std::abort();
    std::vector<int64_t> offsets = view.records;
    offsets.push_back(view.stop);

    std::string index;
    bool ownUnchanged = false;
    if ((flags & 1) == 0) {
        // The file's own index, changed by 4-byte edits.
        ts::GroupIndex edited = own;
        std::string bytesSet;  // (position, value) pairs applied to the bytes
        for (size_t i = 0; i + 4 <= restLength; i += 4) {
            const uint8_t op = rest[i], a = rest[i + 1], b = rest[i + 2];
            const int8_t c = static_cast<int8_t>(rest[i + 3]);
            ts::GroupEntry& e = edited.entries[a];
            const int64_t at = offsets[b % offsets.size()] + (op & 4 ? c : 0);
            switch (op & 3) {
                case 0: e.start = at; break;
                case 1: e.anchor = at; break;
                case 2:
                    e = {static_cast<int64_t>(state.size()),
                         static_cast<int64_t>(state.size()) - 8 - (c & 15)};
                    break;
                default:
                    bytesSet.push_back(static_cast<char>(a));
                    bytesSet.push_back(static_cast<char>(b));
                    bytesSet.push_back(static_cast<char>(c));
                    break;
            }
        }
        index = ts::GroupIndexBytes(edited);
        for (size_t i = 0; i + 3 <= bytesSet.size(); i += 3) {
            const size_t pos =
                (static_cast<uint8_t>(bytesSet[i]) << 8 | static_cast<uint8_t>(bytesSet[i + 1])) %
                index.size();
            index[pos] = bytesSet[i + 2];
        }
        ownUnchanged = index == ts::GroupIndexBytes(own);
    } else {
        index.assign(reinterpret_cast<const char*>(rest), restLength);
    }
    ts::fuzz::WriteFile(ts::GroupIndexPath(indexed), index);
    const bool mustAgree = ownUnchanged || view.inOrder;

    // Keys: names of records the input picks, and a few fixed ones.
    std::vector<std::string> keys{"A", "S"};
    for (int k = 0; k < 3 && !view.records.empty(); ++k) {
        const int64_t at = view.records[((flags >> (1 + 2 * k)) + k * view.records.size() / 3) %
                                        view.records.size()];
        const size_t sep = state.find('\xFF', static_cast<size_t>(at));
        keys.push_back(KeyOf(state.substr(static_cast<size_t>(at), sep - static_cast<size_t>(at))));
    }
    for (const std::string& key : keys)
        for (int type : {ts::CityExact, ts::CitySounds}) {
            const auto with = Lines(WithIndex(), type, key);
            const auto without = Lines(WithoutIndex(), type, key);
            if (mustAgree && with != without) {
                std::fprintf(stderr, "the index changed the answer for %s %s\n",
                             type == ts::CityExact ? "exact" : "sounds", key.c_str());
                std::abort();
            }
        }

    // A jump from a reader anywhere among the records, for an initial the
    // input picks, reads the group that reading on would.
    if (view.searched && mustAgree)
        for (int k = 0; k < 2; ++k) {
            const int initial = stateLength > static_cast<size_t>(k) ? data[3 + k] : 'A';
            const int read = view.records.empty()
                                 ? 0
                                 : (flags * 7 + k * 13) % static_cast<int>(view.records.size() + 1);
            ts::GroupEntry e;
            if (!ts::ReadGroupEntry(ts::GroupIndexPath(indexed), static_cast<int64_t>(state.size()),
                                    initial, e))
                continue;
            ts::FileSource f1, f2;
            ts::RecordReader plain, jumped;
            if (!ReaderAfter(f1, plain, indexed, read) || !ReaderAfter(f2, jumped, indexed, read))
                continue;
            if (ts::JumpToGroupStart(jumped, initial, e) &&
                GroupRecords(jumped, initial) != GroupRecords(plain, initial)) {
                std::fprintf(stderr, "a jump after %d records changed initial %d's group\n", read,
                             initial);
                std::abort();
            }
        }
    return 0;
}
