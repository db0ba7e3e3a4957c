#include "records/file_stamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"
#include "search/side_files.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const StateRef Ohio{"OH", "Ohio"};

PlaceRow Place(const std::string& name, int n) {
    PlaceRow p;
    p.state = 35;
    p.name = name;
    p.county = n % 3 == 0 ? "Adams" : "Brown";
    const uint8_t position[6] = {40, static_cast<uint8_t>(n % 60),
                                 static_cast<uint8_t>(n / 60 % 60), 83, 10, 5};
    std::copy(position, position + 6, p.position);
    return p;
}

// Enough places for every index, "Acres Green" among them, and more when
// more is given.
std::vector<PlaceRow> Places(int more = 0) {
    std::vector<PlaceRow> places{Place("Acres Green", 17)};
    for (int i = 0; i < 8000 + more; ++i) places.push_back(Place("P" + std::to_string(100000 + i), i));
    return places;
}

// The state file of the places and every side file beside it, as tws-build
// writes them, each record's feature id the prefix and its ordinal; the
// state file's bytes.
std::string Build(const std::string& dir, const std::vector<PlaceRow>& places,
                  const std::string& idPrefix) {
    HeldState held;
    for (const PlaceRow& p : places) HoldPlace(held, p);
    StateFileSummary summary;
    std::vector<uint32_t> order;
    const std::string bytes = StateFileBytes(held, summary, &order);
    std::vector<SideRecord> records(order.size());
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = {idPrefix + std::to_string(i), "Populated Place", {}};
    EXPECT_EQ(WriteSideFiles(dir, "TWS.OH", bytes, records), "");
    return bytes;
}

CollectSink Search(const std::string& dir, int type, const std::string& key) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    q.WantsFeatureFacts = true;
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, Ohio, dir, engine, sink);
    return sink;
}

}  // namespace

// A state file edited in place after its build, to the same size, header
// and county table: every index beside it is passed over (its stamp is of
// the file before), and each search answers as it does with the state file
// alone. An index taken at its word would find no "Acres Grean".
TEST(FileStamp, StateFileEditedInPlaceAnswersAsWithoutIndexes) {
    TempDir dir, plain;
    std::string bytes = Build(dir.path, Places(), "1");
    const size_t at = bytes.find("Acres Green");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 9] = 'a';  // "Acres Grean": in the same place of the order
    // A later time of writing than the build's, on any clock's grain.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        const int fd = open((dir.path + "/TWS.OH").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "a", 1, static_cast<off_t>(at + 9)), 1);
        close(fd);
    }
    plain.Write("TWS.OH", bytes);
    ASSERT_EQ(dir.Read("TWS.OH"), bytes);
    const struct {
        int type;
        const char* key;
    } cases[] = {{CityExact, "ACRES GREAN"}, {CityPartial, "GREAN"}, {CitySounds, "ACRES GREAN"},
                 {CityExact, "ACRES GREEN"}, {CityPartial, "CRES G"}, {CityExact, "P100017"}};
    for (const auto& c : cases) {
        const CollectSink with = Search(dir.path, c.type, c.key);
        const CollectSink without = Search(plain.path, c.type, c.key);
        EXPECT_EQ(with.lines, without.lines) << c.key;
        for (const StoredMatch& m : with.records) EXPECT_EQ(m.FeatureId, "") << c.key;
    }
    EXPECT_EQ(Search(dir.path, CityExact, "ACRES GREAN").records.size(), 1u);
}

// A new state file beside the ids of the build before (copied over it, say),
// of the same size but one place moved a second: the ids are passed over
// whole, even for the records whose bytes stayed; no answer gives a place
// the feature id of the build before.
TEST(FileStamp, NewStateFileBesideOldIdsTakesNone) {
    TempDir old, fresh;
    const std::string oldBytes = Build(old.path, Places(), "1");
    std::vector<PlaceRow> moved = Places();
    ++moved[5].position[5];
    const std::string bytes = Build(fresh.path, moved, "2");
    ASSERT_EQ(bytes.size(), oldBytes.size());
    ASSERT_NE(bytes, oldBytes);
    ASSERT_EQ(Search(old.path, CityExact, "ACRES GREEN").records.at(0).FeatureId, "10");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    old.Write("TWS.OH", bytes);
    const CollectSink found = Search(old.path, CityExact, "ACRES GREEN");
    ASSERT_EQ(found.records.size(), 1u);
    EXPECT_EQ(found.records[0].FeatureId, "");
    EXPECT_EQ(Search(fresh.path, CityExact, "ACRES GREEN").records.at(0).FeatureId, "20");
}

// A small state file (read whole by a search's first read) is stamped by its
// bytes: a copy elsewhere (another inode, another time, as an installation
// makes) keeps its ids, two builds of one input write the same side files,
// and an edit in place of the same size, at once, passes them over.
TEST(FileStamp, SmallStateFileStampedByItsBytes) {
    TempDir built, again, copy;
    std::vector<PlaceRow> few;
    for (int i = 0; i < 20; ++i) few.push_back(Place("Q" + std::to_string(100 + i), i));
    std::string bytes = Build(built.path, few, "7");
    ASSERT_LE(static_cast<int64_t>(bytes.size()), SmallFile);
    Build(again.path, few, "7");
    EXPECT_EQ(built.Read("TWS.OH.ids"), again.Read("TWS.OH.ids"));
    copy.Write("TWS.OH", bytes);
    copy.Write("TWS.OH.ids", built.Read("TWS.OH.ids"));
    EXPECT_EQ(Search(copy.path, CityExact, "Q105").records.at(0).FeatureId, "75");
    // Q105's longitude seconds, 5 to 6: its record in the same place.
    const size_t at = bytes.find("Q105") + 4 + 1 + 1 + 5;
    ASSERT_EQ(bytes[at], 5);
    {
        const int fd = open((copy.path + "/TWS.OH").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "\x06", 1, static_cast<off_t>(at)), 1);
        close(fd);
    }
    for (const char* key : {"Q104", "Q105", "Q106"})
        EXPECT_EQ(Search(copy.path, CityExact, key).records.at(0).FeatureId, "") << key;
}

// Builds of two inputs, one after the other into one folder, while searches
// run: every answer is all of one build, its places with their ids (the
// places of the second, one more, with ids "2..."), never one build's places
// with the other's ids or without them.
TEST(FileStamp, SearchesDuringBuildsAreOfOneBuild) {
    TempDir dir;
    Build(dir.path, Places(), "1");
    std::atomic<bool> done{false};
    std::thread builder([&] {
        for (int i = 0; i < 12; ++i) Build(dir.path, Places(i % 2 == 0 ? 1 : 0), i % 2 == 0 ? "2" : "1");
        done = true;
    });
    int answers = 0;
    while (!done) {
        // P107999 in both builds, P108000 in the second alone.
        for (const char* key : {"P107999", "P108000"}) {
            const CollectSink found = Search(dir.path, CityExact, key);
            if (key[4] == '7') {
                EXPECT_EQ(found.records.size(), 1u) << key;
            }
            for (const StoredMatch& m : found.records) {
                const std::string first = m.FeatureId.substr(0, 1);
                EXPECT_TRUE(first == "1" || first == "2") << key << " " << m.FeatureId;
                if (key[4] == '8') {
                    EXPECT_EQ(first, "2") << "a place of the second build with another's id";
                }
            }
        }
        ++answers;
    }
    builder.join();
    EXPECT_GT(answers, 0);
}

}  // namespace ts
