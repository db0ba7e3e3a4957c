// The walk of the name index's sorted keys for the keys near a query: the
// same keys as EditDistance over every key, whatever letters the keys hold,
// and only the blocks where such a key can fall read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "builder/state_file_writer.h"
#include "names/phonetic.h"
#include "records/state_file_format.h"
#include "search/every_place.h"
#include "search/name_index.h"
#include "search/side_files.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

PlaceRow Named(const std::string& name, int n) {
    PlaceRow p;
    p.state = 35;
    p.name = name;
    p.county = "Adams";
    const uint8_t position[6] = {40, static_cast<uint8_t>(n % 60), static_cast<uint8_t>(n / 60 % 60),
                                 83, 10, 5};
    std::copy(position, position + 6, p.position);
    return p;
}

// A state file of the names and its name index, opened.
struct Indexed {
    TempDir dir;
    NameIndex index;
    std::string keys;  // the sorted keys as the index holds them
    explicit Indexed(const std::vector<PlaceRow>& places, size_t blockBytes = KeyBlockBytes,
                     size_t pageBytes = KeyPageBytes) {
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        dir.Write("TWS.OH", bytes);
        const std::string path = dir.path + "/TWS.OH";
        dir.Write("TWS.OH.nam", IndexBytes(path, IndexKind::Names, blockBytes, pageBytes));
        FileSource f;
        EXPECT_TRUE(OpenSource(f, path));
        OpenForScope open{f};
        uint8_t header[HeaderSize] = {};
        ReadBytes(f, header, HeaderSize);
        RecordReader reader;
        StartReader(reader, f);
        std::vector<std::string> table;
        EXPECT_TRUE(ReadCountyTable(reader, header[0], table));
        SideFiles side;
        OpenSideFiles(side, path, f.fd, f.length, header, table);
        EXPECT_TRUE(OpenIndex(index, path, IndexKind::Names, static_cast<int64_t>(bytes.size()),
                              side.headCheck));
    }
};

std::string Trimmed(std::string key) {
    while (!key.empty() && key.back() == ' ') key.pop_back();
    return key;
}

}  // namespace

// Seeded, over letters, digits, blanks and marks: the walk finds what
// EditDistance finds over every key, measured whole and with the blanks
// that end a key left out, for limits 1 and 2.
TEST(NearKeys, AsEditDistanceOverEveryKey) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const std::string letters = "ABZYX09 -.Q";
        auto word = [&] {
            std::string w;
            for (int i = 1 + pick(10); i > 0; --i) w.push_back(letters[static_cast<size_t>(pick(11))]);
            return w;
        };
        std::vector<PlaceRow> places;
        for (int i = 1 + pick(600); i > 0; --i) places.push_back(Named("X" + word(), i));
        // Blocks and pages of every size down to a key or two each.
        Indexed ix(places, 8 + seed % 5 * 60, 24 + seed % 3 * 200);
        std::vector<std::string> all;
        ASSERT_TRUE(AllKeys(ix.index, all));
        // Every key once, in order, across the pages; each prefix's keys.
        std::vector<std::string> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        ASSERT_EQ(all, sorted);
        ASSERT_GE(all.size(), places.size() / 2);
        for (int k = 0; k < 6; ++k) {
            const std::string prefix =
                all[static_cast<size_t>(pick(static_cast<int>(all.size())))].substr(0, static_cast<size_t>(1 + pick(3)));
            std::vector<std::string> beginning, found;
            for (const std::string& key : all)
                if (key.compare(0, prefix.size(), prefix) == 0)
                    beginning.push_back(key);
            ASSERT_TRUE(KeysBeginning(ix.index, prefix, found));
            EXPECT_EQ(found, beginning) << "seed " << seed << " prefix [" << prefix << "]";
        }
        for (int k = 0; k < 12; ++k) {
            std::string query = k % 2 ? "X" + word() : all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
            if (k % 3 == 0 && query.size() > 2)
                std::swap(query[1], query[2]);
            const int limit = 1 + pick(2);
            for (const bool trimmed : {false, true}) {
                std::vector<std::string> expected, found;
                for (const std::string& key : all)
                    if (EditDistance(trimmed ? Trimmed(key) : key, query, limit) <= limit)
                        expected.push_back(key);
                ASSERT_TRUE(KeysNear(ix.index, query, limit, found, trimmed));
                EXPECT_EQ(found, expected) << "seed " << seed << " query [" << query << "] limit "
                                           << limit << (trimmed ? " trimmed" : "");
            }
        }
    }
}

// Many places under names near none: the places whose names lie within the
// limit are looked up by the index, the state file's county table and their
// records read, not a window of its places; the sorted keys' directory is
// read a page at a time where the walk goes, not whole.
TEST(NearKeys, ThePassReadsTheRecordsNamedAndThePagesWalked) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 60000; ++i) places.push_back(Named("Spring Township " + std::to_string(i), i));
    Indexed ix(places);
    const StateRef ohio{"OH", "Ohio"};
    EngineState engine;
    CollectSink sink;
    bool used = false;
    ForEachPlaceNear(ohio, ix.dir.path, engine, "SPRING TOWNSHIP 4171Q", 1, sink, used);
    ASSERT_TRUE(used);
    // 4171 and 41710 to 41719.
    EXPECT_EQ(sink.lines.size(), 11u);
    EXPECT_LT(engine.bytesRead, 16 * 1024) << "of " << ix.dir.Read("TWS.OH").size();
    // The keys' directory alone takes more than a few pages.
    const int64_t before = ix.index.bytesRead;
    std::vector<std::string> keys;
    ASSERT_TRUE(KeysBeginning(ix.index, "SPRING TOWNSHIP 59999", keys));
    EXPECT_EQ(keys, std::vector<std::string>{"SPRING TOWNSHIP 59999"});
    EXPECT_LT(ix.index.bytesRead - before, 6 * 1024);
}

// A name a slip away from none: the walk reads the blocks where a key
// within the limit could begin (each first letter, then the query's
// letters), not every block whose keys share no second letter with it.
TEST(NearKeys, ReadsOnlyWhereAKeyCanFall) {
    std::vector<PlaceRow> places;
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        for (int n = 0; n < 3; ++n) name.push_back(static_cast<char>('A' + rng() % 26));
        places.push_back(Named(name + " Township " + std::to_string(i), i));
    }
    Indexed ix(places);
    const int64_t sortedKeys = ix.index.size - ix.index.keysAt;
    const int64_t before = ix.index.bytesRead;
    std::vector<std::string> found;
    ASSERT_TRUE(KeysNear(ix.index, "ZZYZX", 1, found));
    EXPECT_TRUE(found.empty());
    EXPECT_LT(ix.index.bytesRead - before, sortedKeys / 3)
        << "read " << ix.index.bytesRead - before << " of " << sortedKeys;
}

}  // namespace ts
