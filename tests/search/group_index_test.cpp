#include "search/group_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <random>

#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tools/state_file_writer.h"

namespace ts {

namespace {

// The lines and the bytes read of one search of a state file.
std::pair<std::vector<std::string>, int64_t> Search(const std::string& dir, int type,
                                                    const std::string& key) {
    int64_t bytes = 0;
    auto lines = test::SearchLines(dir, {"AL", "Alabama"}, type, key, &bytes);
    return {lines, bytes};
}

}  // namespace

// The jump to the initial's group gives exactly the lines of reading every
// record, over seeded random files and keys, exact and Soundex; it reads far
// less for a late initial.
TEST(GroupIndex, JumpEqualsSequentialReading) {
    std::mt19937 rng(2026);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcz \x80\x9a\xa5\xff";
    for (int round = 0; round < 60; ++round) {
        std::vector<PlaceRow> rows(pick(1, 3000));
        for (auto& r : rows) {
            r.state = 1;
            r.name = std::string(pick(0, 12), 'a');
            for (char& c : r.name) c = letters[pick(0, static_cast<int>(letters.size()) - 2)];
            r.county = "County " + std::to_string(pick(1, 300));
            for (auto& b : r.position) b = static_cast<uint8_t>(pick(0, 255));
        }
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(rows, summary);
        test::TempDir with, without;
        ASSERT_EQ(WriteStateFile(with.path, "TWS.AL", bytes), "");
        without.Write("TWS.AL", bytes);
        for (int k = 0; k < 20; ++k) {
            std::string key(pick(1, 4), 'A');
            for (char& c : key) c = letters[pick(0, 25)];
            for (int type : {CityExact, CitySounds}) {
                const auto fast = Search(with.path, type, key);
                const auto plain = Search(without.path, type, key);
                ASSERT_EQ(fast.first, plain.first) << "round " << round << " key " << key;
                ASSERT_LE(fast.second, plain.second);
            }
        }
    }
    // A late initial in a large file reads a small part of it.
    std::vector<PlaceRow> many(60000);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].state = 1;
        many[i].name = std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
        many[i].county = "C";
    }
    StateFileSummary summary;
    const std::string big = StateFileBytes(many, summary);
    test::TempDir dir;
    ASSERT_EQ(WriteStateFile(dir.path, "TWS.AL", big), "");
    const auto late = Search(dir.path, CityExact, "Y24");
    EXPECT_EQ(late.first.size(), 1u);
    EXPECT_LT(late.second, static_cast<int64_t>(big.size()) / 10) << "bytes read";
}

// An index that does not match its file (older, damaged, or lying) is not
// trusted: the results are those of reading every record, and nothing fails.
TEST(GroupIndex, MismatchedOrDamagedIndexIsIgnored) {
    std::vector<PlaceRow> rows;
    for (const char* n : {"Abbeville", "Boston", "Mobile", "York", "Yorktown", "Zion"}) {
        PlaceRow r;
        r.state = 1;
        r.name = n;
        r.county = "County";
        rows.push_back(r);
    }
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(rows, summary);
    test::TempDir dir, plain;
    plain.Write("TWS.AL", bytes);
    const auto expected = Search(plain.path, CityExact, "YORKTOWN");
    ASSERT_EQ(expected.first.size(), 1u);
    ASSERT_EQ(WriteStateFile(dir.path, "TWS.AL", bytes), "");
    const std::string index = dir.Read("TWS.AL.idx");
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string damaged = index;
        // Offsets pointing anywhere, with the size and time kept so the index is read.
        for (int i = 0; i < 4; ++i)
            damaged[24 + std::uniform_int_distribution<int>(0, 256 * 16 - 1)(rng)] =
                static_cast<char>(rng());
        if (round % 50 == 0)
            damaged.resize(round / 50 * 40);
        dir.Write("TWS.AL.idx", damaged);
        struct stat st {};
        stat((dir.path + "/TWS.AL").c_str(), &st);
        EXPECT_EQ(Search(dir.path, CityExact, "YORKTOWN").first, expected.first) << round;
        EXPECT_EQ(Search(dir.path, CitySounds, "YORK").first,
                  Search(plain.path, CitySounds, "YORK").first)
            << round;
    }
    // The index of an older file of the same size: its time gives it away.
    dir.Write("TWS.AL.idx", index);
    struct utimbuf later {
        0, 12345
    };
    utime((dir.path + "/TWS.AL").c_str(), &later);
    GroupEntry e;
    struct stat st {};
    stat((dir.path + "/TWS.AL").c_str(), &st);
    EXPECT_FALSE(ReadGroupEntry(dir.path + "/TWS.AL.idx", st.st_size, st.st_mtime, 'Y', e));
    EXPECT_EQ(Search(dir.path, CityExact, "YORKTOWN").first, expected.first);
}

}  // namespace ts
