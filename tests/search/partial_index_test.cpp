#include "search/partial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "names/name_fold.h"
#include "records/index_layout.h"
#include "search/side_files.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"
#include "tests/support/fold_rule_words.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const StateRef Ohio{"OH", "Ohio"};

// Words whose grams the folding changes or keeps, and a few rare letters.
const char* const Words[] = {"Saint", "St.",    "St",     "Mount", "Mt.",     "Fort",  "Ft",
                             "Point", "Pt",     "O'Neil", "ONeil", "Jos\x82", "Jose",  "Se\xa4or",
                             "Lake",  "lake",   "ville",  "Qzx",   "Xylo",    "Zz",    "Adams"};

std::string RandomName(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all(std::begin(Words), std::end(Words));
        for (const std::string& w : test::FoldRuleWords()) all.push_back(w);
        return all;
    }();
    std::string name;
    for (int w = 1 + pick(3); w > 0; --w) {
        if (!name.empty())
            name += ' ';
        if (pick(3) == 0) {
            // Letters at random, the rare ones too.
            for (int i = 2 + pick(6); i > 0; --i) name.push_back(static_cast<char>('A' + pick(26)));
        } else {
            name += words[pick(static_cast<int>(words.size()))];
        }
    }
    return name.substr(0, PlaceNameWidth);
}

PlaceRow Place(const std::string& name, int n, std::mt19937* rng = nullptr) {
    PlaceRow p;
    p.state = 35;
    p.name = name;
    p.county = n % 3 == 0 ? "Adams" : "Brown";
    uint8_t position[6] = {40, static_cast<uint8_t>(n % 60), static_cast<uint8_t>(n / 60 % 60),
                           83, 10, 5};
    // Now and then a data byte that looks like a separator.
    if (rng && (*rng)() % 16 == 0)
        position[(*rng)() % 6] = RecordSeparator;
    std::copy(position, position + 6, p.position);
    return p;
}

std::vector<std::string> Partial(const std::string& dir, const std::string& key,
                                 int64_t* bytes = nullptr) {
    SearchQuery q;
    q.SearchType = CityPartial;
    q.SearchKey = key;
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, Ohio, dir, engine, sink);
    if (bytes)
        *bytes = engine.bytesRead + engine.sideBytesRead;
    return sink.lines;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// Keys a person might type for a name: pieces of it as stored (upper-cased)
// and folded, of one to six bytes.
std::vector<std::string> KeysOf(const std::string& name, std::mt19937& rng) {
    std::vector<std::string> out;
    for (const std::string& whole : {Upper(name), FoldName(name)}) {
        if (whole.empty())
            continue;
        const size_t at = rng() % whole.size();
        std::string key = whole.substr(at, 1 + rng() % 6);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!key.empty() && key.front() == ' ') key.erase(0, 1);
        if (!key.empty())
            out.push_back(key);
    }
    return out;
}

std::string StateBytes(std::mt19937& rng, int count) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < count; ++i) places.push_back(Place(RandomName(rng), i, &rng));
    StateFileSummary summary;
    return StateFileBytes(places, summary);
}

// The index's bytes with their checks made again, as a tool that edits it
// would leave them: the head's check over the bytes before it.
void CheckHeadAgain(std::string& index) {
    const uint64_t check = BytesCheck(index.data(), TriHeadCheckAt);
    for (size_t i = 0; i < 8; ++i)
        index[TriHeadCheckAt + i] = static_cast<char>((check >> (8 * i)) & 0xFF);
}

}  // namespace

// Seeded: the partial search with the index beside the file posts the
// records and the order of the search without it, for keys of one to six
// bytes typed as stored and folded; so it does with the index's bytes
// edited, flipped, cut or lengthened, with another file's index, and with
// one made up under the file's own head.
TEST(PartialIndex, NeverChangesAnAnswer) {
    std::string previous;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        const std::string bytes = StateBytes(rng, 200 + pick(3000));
        TempDir plain, indexed;
        plain.Write("TWS.OH", bytes);
        indexed.Write("TWS.OH", bytes);
        // Blocks of many sizes, down to a record or two.
        const int64_t blockBytes = pick(3) == 0 ? BlockBytes : int64_t{16} << pick(8);
        const std::string own = PartialIndexBytes(indexed.path + "/TWS.OH", blockBytes);
        ASSERT_FALSE(own.empty()) << "seed " << seed;
        std::vector<std::pair<std::string, std::string>> indexes = {{"own", own}};
        std::string edited = own;
        for (int i = 1 + pick(6); i > 0; --i)
            edited[TriHeadBytes + pick(static_cast<int>(own.size() - TriHeadBytes))] = static_cast<char>(pick(256));
        indexes.emplace_back("edited", edited);
        std::string flipped = own;
        flipped[pick(static_cast<int>(own.size()))] ^= static_cast<char>(1 << pick(8));
        indexes.emplace_back("flipped", flipped);
        indexes.emplace_back("cut", own.substr(0, pick(static_cast<int>(own.size()))));
        indexes.emplace_back("lengthened", own + std::string(1 + pick(40), static_cast<char>(pick(256))));
        if (!previous.empty())
            indexes.emplace_back("another file's", previous);
        std::string madeUp = own.substr(0, TriHeadBytes);
        while (madeUp.size() < own.size()) madeUp.push_back(static_cast<char>(pick(256)));
        indexes.emplace_back("made up", madeUp);
        std::string otherRules = own;
        otherRules[32] ^= 1;  // the fold rules' fingerprint
        CheckHeadAgain(otherRules);
        indexes.emplace_back("other fold rules", otherRules);
        previous = own;

        std::vector<std::string> keys = {"QZX", "VILLE", "SAINT P", "ST P", "MOUNT", "O'N", "ONEIL",
                                         "JOSE", "A", "ZZ", "E", "NOWHERE"};
        for (int k = 0; k < 10; ++k)
            for (const std::string& key : KeysOf(RandomName(rng), rng)) keys.push_back(key);
        for (const auto& [what, index] : indexes) {
            indexed.Write("TWS.OH.tri", index);
            for (const std::string& key : keys)
                ASSERT_EQ(Partial(indexed.path, key), Partial(plain.path, key))
                    << "seed " << seed << ", " << what << " index, key [" << key << "]";
        }
    }
}

// With the index a rare key reads the head, its grams' buckets and the
// blocks that hold them, not the file; a key with no gram (one byte) and a
// key in every block read the whole file, as without it.
TEST(PartialIndex, ReadsOnlyTheBlocksOfARareKey) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 12000; ++i) places.push_back(Place("Spring " + std::to_string(i), i));
    places.push_back(Place("Qzxville", 1));
    places.push_back(Place("Jos\x82 Qzx", 2));
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(places, summary);
    TempDir plain, indexed;
    plain.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH.tri", PartialIndexBytes(indexed.path + "/TWS.OH"));
    const struct {
        const char* key;
        size_t matches;
        bool byIndex;
    } cases[] = {{"QZX", 2, true},  {"QZXV", 1, true},  {"OSE QZ", 1, true}, {"NOWHERE", 0, true},
                 {"ZX", 2, true},   {"Q", 2, false},   {"SPRING", 12000, false}};
    for (const auto& c : cases) {
        int64_t without = 0, with = 0;
        const std::vector<std::string> a = Partial(plain.path, c.key, &without);
        const std::vector<std::string> b = Partial(indexed.path, c.key, &with);
        EXPECT_EQ(b, a) << c.key;
        EXPECT_EQ(a.size(), c.matches) << c.key;
        EXPECT_GT(without, int64_t{150000}) << c.key;
        if (c.byIndex)
            EXPECT_LT(with, 4 * BlockBytes) << c.key;
        else
            EXPECT_GE(with, without) << c.key;
    }
}

// An index whose head names other fold rules, or another file's size, is
// not read past its head: the search reads the whole file.
TEST(PartialIndex, IgnoredWhenMadeForOtherRulesOrFiles) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 12000; ++i) places.push_back(Place("Spring " + std::to_string(i), i));
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(places, summary);
    TempDir dir;
    dir.Write("TWS.OH", bytes);
    const std::string own = PartialIndexBytes(dir.path + "/TWS.OH");
    // The checks of another state file differ in its stamp and its bytes.
    const struct {
        const char* what;
        size_t at, also;
    } cases[] = {{"the state file's size", TriStateSizeAt, TriStateSizeAt},
                 {"where its places begin", TriFirstPlaceAt, TriFirstPlaceAt},
                 {"its stamp and bytes", TriStateCheckAt, TriStateBytesAt},
                 {"the fold rules", TriRulesAt, TriRulesAt}};
    int64_t read = 0;
    dir.Write("TWS.OH.tri", own);
    Partial(dir.path, "QZX", &read);
    ASSERT_LT(read, 4 * BlockBytes);
    for (const auto& c : cases) {
        std::string other = own;
        other[c.at] ^= 1;
        if (c.also != c.at)
            other[c.also] ^= 1;
        CheckHeadAgain(other);
        dir.Write("TWS.OH.tri", other);
        EXPECT_TRUE(Partial(dir.path, "QZX", &read).empty());
        EXPECT_GT(read, static_cast<int64_t>(bytes.size()) / 2) << c.what;
    }
}

// A block whose bytes changed since the index was made (the file's size,
// header and counties the same, and its stamp too, as where the file
// system's times are too coarse to tell the edit) is not trusted when it is
// to be read: the whole file is read, and the changed name is found.
TEST(PartialIndex, ABlockChangedSinceIsNotTrusted) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 12000; ++i) places.push_back(Place("Spring " + std::to_string(i), i));
    places.push_back(Place("Qzxville", 1));
    StateFileSummary summary;
    std::string bytes = StateFileBytes(places, summary);
    TempDir plain, indexed;
    indexed.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH.tri", PartialIndexBytes(indexed.path + "/TWS.OH"));
    const size_t at = bytes.find("Qzxville");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "Qzxvilla");
    plain.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH.tri", test::StampedFor("TWS.OH.tri", indexed.Read("TWS.OH.tri"),
                                                 indexed.path + "/TWS.OH"));
    int64_t read = 0;
    const std::vector<std::string> found = Partial(indexed.path, "QZXVIL", &read);
    EXPECT_EQ(found, Partial(plain.path, "QZXVIL"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("Qzxvilla"), std::string::npos);
    EXPECT_GT(read, static_cast<int64_t>(bytes.size()) / 2);
}

// The grams a key must find: its three-byte grams, a two-byte key itself,
// nothing of a shorter one; a name holds the grams of its bytes upper-cased
// and of its folded form.
TEST(PartialIndex, GramsOfKeysAndNames) {
    EXPECT_TRUE(KeyGrams("A").empty());
    EXPECT_EQ(KeyGrams("AB").size(), 1u);
    EXPECT_EQ(KeyGrams("ABCD").size(), 2u);
    EXPECT_EQ(KeyGrams("AAAA").size(), 1u);
    const struct {
        const char* name;
        const char* key;
    } held[] = {{"Jos\x82", "JOSE"}, {"Jos\x82", "JOS"}, {"St. Paul", "SAINT P"}, {"St. Paul", "ST."},
                {"O'Neil", "ONE"},    {"O'Neil", "O'N"}, {"lake", "AKE"},         {"Ab", "AB"}};
    for (const auto& h : held) {
        std::vector<uint32_t> grams;
        NameGrams(reinterpret_cast<const uint8_t*>(h.name), static_cast<int>(std::strlen(h.name)),
                  grams);
        for (const uint32_t g : KeyGrams(h.key))
            EXPECT_NE(std::find(grams.begin(), grams.end(), g), grams.end()) << h.name << " " << h.key;
    }
    std::vector<uint32_t> grams;
    NameGrams(reinterpret_cast<const uint8_t*>("Paul"), 4, grams);
    EXPECT_EQ(std::find(grams.begin(), grams.end(), KeyGrams("SAI")[0]), grams.end());
}

// tws-build writes the index beside a state file larger than one first read
// fetches, and none (removing an earlier build's) beside a smaller one.
TEST(PartialIndex, WrittenBesideTheLargerFiles) {
    for (const int count : {20, 8000}) {
        std::vector<PlaceRow> places;
        for (int i = 0; i < count; ++i) places.push_back(Place("Place " + std::to_string(i), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        TempDir dir;
        dir.Write("TWS.OH", bytes);
        dir.Write("TWS.OH.tri", "stale");
        ASSERT_EQ(WriteSideFiles(dir.path, "TWS.OH", bytes, {}), "");
        const bool large = static_cast<int64_t>(bytes.size()) > SmallFile;
        EXPECT_EQ(large, count == 8000);
        EXPECT_EQ(dir.Exists("TWS.OH.tri"), large);
        if (large) {
            EXPECT_EQ(dir.Read("TWS.OH.tri"), PartialIndexBytes(dir.path + "/TWS.OH"));
        }
    }
}

}  // namespace ts
