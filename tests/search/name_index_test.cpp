#include "search/name_index.h"

#include "records/index_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "search/every_place.h"
#include "names/fold_rules.h"
#include "names/name_fold.h"
#include "names/phonetic.h"
#include "search/side_files.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"
#include "tests/support/fold_rule_words.h"
#include "finder/near_miss.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const StateRef Ohio{"OH", "Ohio"};

// Words the folding changes or keeps: short forms and their long forms,
// accents (code page 437), apostrophes, lower case, the historical mark.
const char* const Words[] = {"Saint", "St.",   "St",     "Ste.",   "Mount", "Mt.",  "Fort",
                             "Ft.",   "Point", "Pt",     "Paul",   "Smith", "SMITH", "smith",
                             "O'Neil", "ONeil", "O`Neil", "Jos\x82", "Jose", "Se\xa4or", "Senor",
                             "\x90lise", "Elise", "Lake",  "lake",   "Adams"};

std::string RandomName(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // The words above and every rule of FoldRules.
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all(std::begin(Words), std::end(Words));
        for (const std::string& w : test::FoldRuleWords()) all.push_back(w);
        return all;
    }();
    std::string name;
    const int count = 1 + pick(3);
    for (int w = 0; w < count; ++w) {
        if (w > 0)
            name += ' ';
        name += words[pick(static_cast<int>(words.size()))];
    }
    if (pick(8) == 0)
        name += " (historical)";
    return name.substr(0, PlaceNameWidth);
}

PlaceRow Place(const std::string& name, int n) {
    PlaceRow p;
    p.state = 35;
    p.name = name;
    p.county = n % 3 == 0 ? "Adams" : "Brown";
    const uint8_t position[6] = {40, static_cast<uint8_t>(n % 60), static_cast<uint8_t>(n / 60 % 60),
                                 83, 10, 5};
    std::copy(position, position + 6, p.position);
    return p;
}

CollectSink Exact(const std::string& dir, const std::string& key, int64_t* bytes = nullptr) {
    SearchQuery q;
    q.SearchType = CityExact;
    q.SearchKey = key;
    q.WantsFeatureFacts = true;
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, Ohio, dir, engine, sink);
    if (bytes)
        *bytes = engine.bytesRead + engine.sideBytesRead;
    return sink;
}

// The check of a state file's header and county table, as the search makes it.
uint64_t HeadCheckOf(const std::string& path) {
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
    return side.headCheck;
}

int CountOf(const std::vector<PlaceRow>& places) {
    return static_cast<int>(places.size());
}

// The keys a person might type for a name: as stored, upper-cased, folded.
std::vector<std::string> KeysOf(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return {upper, FoldName(name), upper.substr(0, upper.size() / 2)};
}

}  // namespace

// Seeded: the exact search with the name index beside the file posts the
// records, the ids and the order of the search without it, for keys typed
// as stored, upper-cased, folded and cut short; so it does with an index
// damaged, cut, lengthened or made for another file.
TEST(NameIndex, SameAnswerAsTheGroups) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<PlaceRow> places;
        const int count = 1 + pick(300);
        for (int i = 0; i < count; ++i) places.push_back(Place(RandomName(rng), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        std::vector<RecordSpan> spans;
        PlaceRecordSpans(bytes, spans);
        std::vector<SideRecord> facts(spans.size());
        for (size_t i = 0; i < facts.size(); ++i) facts[i].featureId = std::to_string(1000 + i);
        TempDir plain, indexed;
        for (const TempDir* d : {&plain, &indexed}) {
            d->Write("TWS.OH", bytes);
            d->Write("TWS.OH.ids", FeatureIdsBytes(bytes, StampAt(d->path + "/TWS.OH"), facts));
        }
        std::string index = IndexBytes(indexed.path + "/TWS.OH", IndexKind::Names);
        ASSERT_FALSE(index.empty());
        const int kind = pick(5);
        if (kind == 1)
            index[pick(static_cast<int>(index.size()))] ^= static_cast<char>(1 + pick(255));
        else if (kind == 2)
            index.resize(pick(static_cast<int>(index.size())));
        else if (kind == 3)
            index += std::string(1 + pick(40), static_cast<char>(pick(256)));
        if (kind == 4) {
            // The index of another file of the same places but one.
            TempDir other;
            std::vector<PlaceRow> fewer(places.begin(), places.end() - 1);
            fewer.push_back(Place("Smith", 7));
            other.Write("TWS.OH", StateFileBytes(fewer, summary));
            index = IndexBytes(other.path + "/TWS.OH", IndexKind::Names);
        }
        indexed.Write("TWS.OH.nam", index);
        std::vector<std::string> keys = {"SMITH", "SAINT PAUL", "ST PAUL", "JOSE", "O'NEIL", "ZZ"};
        for (int k = 0; k < 8; ++k)
            for (const std::string& key : KeysOf(places[pick(count)].name)) keys.push_back(key);
        for (const std::string& key : keys) {
            if (key.empty())
                continue;
            const CollectSink a = Exact(plain.path, key), b = Exact(indexed.path, key);
            ASSERT_EQ(b.lines, a.lines) << "seed " << seed << " kind " << kind << " key " << key;
            for (size_t i = 0; i < a.records.size(); ++i)
                EXPECT_EQ(b.records[i].FeatureId, a.records[i].FeatureId) << key;
        }
    }
}

// Seeded: the sounds-like searches of each scheme, by the code index
// beside the file, post the records and the order of the groups (or, for
// Daitch-Mokotoff, of every name); so they do with a code index damaged.
TEST(NameIndex, SoundsLikeSameAnswerByCodes) {
    const struct {
        SoundexScheme scheme;
        IndexKind kind;
        const char* suffix;
    } schemes[] = {{SoundexScheme::Classic, IndexKind::Classic, ".sdx"},
                   {SoundexScheme::Nara, IndexKind::Nara, ".nar"},
                   {SoundexScheme::DaitchMokotoff, IndexKind::DaitchMokotoff, ".dmc"}};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<PlaceRow> places;
        for (int i = 1 + pick(300); i > 0; --i) places.push_back(Place(RandomName(rng), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        TempDir plain, indexed;
        plain.Write("TWS.OH", bytes);
        indexed.Write("TWS.OH", bytes);
        for (const auto& sc : schemes) {
            std::string index = IndexBytes(indexed.path + "/TWS.OH", sc.kind);
            ASSERT_FALSE(index.empty());
            if (pick(4) == 0)
                index[pick(static_cast<int>(index.size()))] ^= 0x04;
            indexed.Write(std::string("TWS.OH") + sc.suffix, index);
        }
        std::vector<std::string> keys = {"SMYTHE", "SENIOR", "ONEAL", "SANT PAUL", "JOSEY", "A"};
        for (int k = 0; k < 6; ++k)
            for (const std::string& key : KeysOf(places[pick(CountOf(places))].name)) keys.push_back(key);
        for (const auto& sc : schemes)
            for (const std::string& key : keys) {
                if (key.empty())
                    continue;
                auto lines = [&](const std::string& dir) {
                    SearchQuery q;
                    q.SearchType = CitySounds;
                    q.SearchKey = key;
                    q.Scheme = sc.scheme;
                    PrepareQuery(q);
                    EngineState engine;
                    CollectSink sink;
                    SearchStateFile(q, Ohio, dir, engine, sink);
                    return sink.lines;
                };
                ASSERT_EQ(lines(indexed.path), lines(plain.path))
                    << "seed " << seed << " scheme " << sc.suffix << " key " << key;
            }
    }
}

// With the index an exact search reads its key's bucket and the records it
// names (after the first window, which holds the county table), not the
// group of its initial.
TEST(NameIndex, ReadsTheRecordsOfTheKey) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 12000; ++i) places.push_back(Place("Spring " + std::to_string(i), i));
    places.push_back(Place("Smith", 1));
    places.push_back(Place("St. Smith", 2));
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(places, summary);
    TempDir plain, indexed;
    plain.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH", bytes);
    indexed.Write("TWS.OH.nam", IndexBytes(indexed.path + "/TWS.OH", IndexKind::Names));
    int64_t without = 0, with = 0;
    const CollectSink a = Exact(plain.path, "SMITH", &without);
    const CollectSink b = Exact(indexed.path, "SMITH", &with);
    ASSERT_EQ(b.lines, a.lines);
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_GT(without, 100000);
    EXPECT_LT(with, 8192);  // the first window, the bucket, the record
    // A name none bears: the bucket alone.
    EXPECT_TRUE(Exact(indexed.path, "SMYTHE", &with).lines.empty());
    EXPECT_LT(with, 8192);  // the first window, the bucket, the record
    // The short form is found by its long form, through the index too.
    EXPECT_EQ(Exact(indexed.path, "SAINT SMITH").lines.size(), 1u);
}

namespace {

// Where the head of an index holds the fingerprint of the fold rules, and
// the check of the head's bytes before it (the layout in name_index.h).
constexpr size_t RulesFingerprintAt = NameRulesAt;
constexpr size_t HeadCheckAt = NameHeadCheckAt;

void PutWord(std::string& bytes, size_t at, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The index as it would be made under other fold rules: its head names
// another fingerprint, and its check is made again.
std::string UnderOtherRules(std::string index) {
    PutWord(index, RulesFingerprintAt, FoldRulesFingerprint() ^ 0x5A5A);
    PutWord(index, HeadCheckAt, BytesCheck(index.data(), HeadCheckAt));
    return index;
}

}  // namespace

// An index whose keys were folded by other rules is not used: an exact
// search reads the groups and finds the place the rules now fold to its key,
// where the index (whose keys are of the other rules) holds no such key.
// The code indexes, and an index of an earlier layout, are passed over too.
TEST(NameIndex, MadeUnderOtherFoldRulesIsNotUsed) {
    StateFileSummary summary;
    const std::string bytes =
        StateFileBytes({Place("Adams", 1), Place("Mt Hope", 2), Place("Smith", 3)}, summary);
    // The same file but for the one name, its short form folded otherwise:
    // the keys of an index made before the rule.
    const std::string before =
        StateFileBytes({Place("Adams", 1), Place("Mx Hope", 2), Place("Smith", 3)}, summary);
    ASSERT_EQ(before.size(), bytes.size());
    TempDir dir, old;
    dir.Write("TWS.OH", bytes);
    old.Write("TWS.OH", before);
    const std::string oldIndex = IndexBytes(old.path + "/TWS.OH", IndexKind::Names);
    ASSERT_FALSE(oldIndex.empty());
    // Moved beside the file of the rules now: made for it but for its keys.
    const std::string moved = test::StampedFor(".nam", oldIndex, dir.path + "/TWS.OH");
    dir.Write("TWS.OH.nam", moved);
    ASSERT_TRUE(Exact(dir.path, "MOUNT HOPE").lines.empty()) << "the index is used as it stands";
    dir.Write("TWS.OH.nam", UnderOtherRules(moved));
    EXPECT_EQ(Exact(dir.path, "MOUNT HOPE").lines.size(), 1u);
    EXPECT_EQ(Exact(dir.path, "MT HOPE").lines.size(), 1u);

    const uint64_t headCheck = HeadCheckOf(dir.path + "/TWS.OH");
    for (const IndexKind kind : {IndexKind::Names, IndexKind::Classic, IndexKind::Nara,
                                 IndexKind::DaitchMokotoff, IndexKind::Cells}) {
        const std::string index = IndexBytes(dir.path + "/TWS.OH", kind);
        ASSERT_FALSE(index.empty());
        std::string earlier = index;
        earlier[6] = '1';
        PutWord(earlier, HeadCheckAt, BytesCheck(earlier.data(), HeadCheckAt));
        const struct {
            std::string bytes;
            bool opens;
            const char* what;
        } cases[] = {{index, true, "as made"},
                     {UnderOtherRules(index), false, "under other rules"},
                     {earlier, false, "of the earlier layout"}};
        for (const auto& c : cases) {
            std::ofstream(IndexPath(dir.path + "/TWS.OH", kind), std::ios::binary) << c.bytes;
            NameIndex opened;
            EXPECT_EQ(OpenIndex(opened, dir.path + "/TWS.OH", kind,
                                static_cast<int64_t>(bytes.size()), headCheck),
                      c.opens)
                << IndexPath("TWS.OH", kind) << " " << c.what;
        }
    }
}

// tws-build writes the indexes beside a state file larger than one first
// read fetches, and none (removing an earlier build's) beside a smaller one.
TEST(NameIndex, WrittenBesideTheLargerFiles) {
    for (const int count : {20, 8000}) {
        std::vector<PlaceRow> places;
        for (int i = 0; i < count; ++i) places.push_back(Place("Place " + std::to_string(i), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        TempDir dir;
        dir.Write("TWS.OH", bytes);
        for (const char* suffix : {".nam", ".sdx", ".nar", ".dmc", ".geo"})
            dir.Write(std::string("TWS.OH") + suffix, "stale");
        ASSERT_EQ(WriteSideFiles(dir.path, "TWS.OH", bytes, {}), "");
        const bool large = static_cast<int64_t>(bytes.size()) > SmallFile;
        EXPECT_EQ(large, count == 8000);
        for (const char* suffix : {".nam", ".sdx", ".nar", ".dmc", ".geo"}) {
            const std::string name = std::string("TWS.OH") + suffix;
            EXPECT_EQ(dir.Exists(name), large) << name;
            if (large) {
                EXPECT_NE(dir.Read(name), "stale") << name;
            }
        }
    }
}

// A file whose records are out of the order of their first bytes has
// groups that hold fewer than the names of their initial (the search of D
// stops at a name of a higher byte): it gets no index, whose answer would
// differ.
TEST(NameIndex, NoneForRecordsOutOfOrder) {
    StateFileSummary summary;
    std::string bytes =
        StateFileBytes({Place("Dagsboro", 1), Place("Delaware City", 2), Place("Dover", 3)}, summary);
    TempDir dir;
    dir.Write("TWS.OH", bytes);
    EXPECT_FALSE(IndexBytes(dir.path + "/TWS.OH", IndexKind::Names).empty());
    bytes[bytes.find("Dagsboro")] = '`';
    dir.Write("TWS.OH", bytes);
    EXPECT_EQ(IndexBytes(dir.path + "/TWS.OH", IndexKind::Names), "");
    EXPECT_TRUE(Exact(dir.path, "DELAWARE CITY").lines.empty());
}

// Seeded: the walk of the sorted keys finds exactly the keys EditDistance
// puts within the limit, for keys that share long prefixes, swapped
// letters, and limits 1 and 2.
TEST(NameIndex, KeysNearAsEditDistance) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto word = [&] {
            std::string w;
            for (int i = 1 + pick(9); i > 0; --i) w.push_back("ABCE S"[pick(6)]);
            return w;
        };
        std::vector<PlaceRow> places;
        for (int i = 1 + pick(400); i > 0; --i) places.push_back(Place(word(), i));
        StateFileSummary summary;
        TempDir dir;
        dir.Write("TWS.OH", StateFileBytes(places, summary));
        dir.Write("TWS.OH.nam", IndexBytes(dir.path + "/TWS.OH", IndexKind::Names));
        std::vector<std::string> all;
        for (const PlaceRow& p : places) {
            std::string f = FoldName(p.name);
            DropHistorical(f);
            all.push_back(f);
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (int k = 0; k < 10; ++k) {
            std::string query = k % 2 ? word() : all[pick(static_cast<int>(all.size()))];
            if (k % 3 == 0 && query.size() > 2)
                std::swap(query[1], query[2]);
            const int limit = 1 + pick(2);
            std::vector<std::string> expected;
            for (const std::string& key : all)
                if (EditDistance(key, query, limit) <= limit)
                    expected.push_back(key);
            NameIndex index;
            ASSERT_TRUE(OpenIndex(index, dir.path + "/TWS.OH", IndexKind::Names,
                                  static_cast<int64_t>(dir.Read("TWS.OH").size()),
                                  HeadCheckOf(dir.path + "/TWS.OH")));
            std::vector<std::string> found;
            ASSERT_TRUE(KeysNear(index, query, limit, found));
            EXPECT_EQ(found, expected) << "seed " << seed << " query [" << query << "] limit " << limit;
        }
    }
}

// Seeded: the near misses of an exact search that finds nothing are the
// same, in the same order, with the name index as without it (variants
// included), and with an index damaged.
TEST(NameIndex, SameNearMisses) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<PlaceRow> places;
        for (int i = 1 + pick(300); i > 0; --i) places.push_back(Place(RandomName(rng), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        std::vector<RecordSpan> spans;
        PlaceRecordSpans(bytes, spans);
        std::vector<SideRecord> facts(spans.size());
        for (size_t i = 0; i < facts.size(); ++i) {
            facts[i].featureId = std::to_string(i);
            if (pick(4) == 0)
                facts[i].variants.push_back(RandomName(rng));
        }
        TempDir plain, indexed;
        for (const TempDir* d : {&plain, &indexed}) {
            d->Write("TWS.OH", bytes);
            d->Write("TWS.OH.ids", FeatureIdsBytes(bytes, StampAt(d->path + "/TWS.OH"), facts));
            d->Write("TWS.OH.var", VariantsBytes(bytes, StampAt(d->path + "/TWS.OH"), facts));
        }
        std::string index = IndexBytes(indexed.path + "/TWS.OH", IndexKind::Names);
        if (pick(4) == 0)
            index[pick(static_cast<int>(index.size()))] ^= 0x20;
        indexed.Write("TWS.OH.nam", index);
        for (int k = 0; k < 6; ++k) {
            std::string key = FoldName(places[pick(static_cast<int>(places.size()))].name);
            if (key.size() > 1)
                key[pick(static_cast<int>(key.size()))] = "AEIOUX"[pick(6)];
            SearchQuery q;
            q.SearchType = CityExact;
            q.SearchKey = key;
            PrepareQuery(q);
            auto lines = [&](const std::string& dir) {
                std::vector<std::string> out;
                for (const NearMiss& m : FindNearMisses(q, {Ohio}, dir))
                    out.push_back(std::to_string(m.distance) + " " + MatchLine(View(m.match)) + " " +
                                  m.match.MatchedName + " " + m.match.FeatureId);
                return out;
            };
            EXPECT_EQ(lines(indexed.path), lines(plain.path)) << "seed " << seed << " key " << key;
        }
    }
}

// Seeded: a pass for a few names hands over, in order, exactly the places
// of the pass over every place that bear one of them (or lie within its
// limit), with their ids, then every variant as that pass does.
TEST(NameIndex, PassForAFewNames) {
    struct Lines : MatchSink {
        std::vector<std::string> lines;
        bool Matched(const MatchRecord& r) override {
            lines.push_back(MatchLine(r) + "|" + std::string(r.MatchedName) + "|" + Keep(r).FeatureId);
            return true;
        }
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<PlaceRow> places;
        for (int i = 1 + pick(300); i > 0; --i) places.push_back(Place(RandomName(rng), i));
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        std::vector<RecordSpan> spans;
        PlaceRecordSpans(bytes, spans);
        std::vector<SideRecord> facts(spans.size());
        for (size_t i = 0; i < facts.size(); ++i) {
            facts[i].featureId = std::to_string(i);
            if (pick(5) == 0)
                facts[i].variants.push_back(RandomName(rng));
        }
        TempDir dir;
        dir.Write("TWS.OH", bytes);
        dir.Write("TWS.OH.ids", FeatureIdsBytes(bytes, StampAt(dir.path + "/TWS.OH"), facts));
        dir.Write("TWS.OH.var", VariantsBytes(bytes, StampAt(dir.path + "/TWS.OH"), facts));
        dir.Write("TWS.OH.nam", IndexBytes(dir.path + "/TWS.OH", IndexKind::Names));
        std::vector<NameWanted> wanted;
        for (int k = 1 + pick(4); k > 0; --k) {
            std::string key = FoldName(places[pick(static_cast<int>(places.size()))].name);
            DropHistorical(key);
            wanted.push_back({key, pick(3)});
        }
        wanted.push_back({"NO SUCH NAME", 0});
        // Every place, kept when it bears a wanted name; every variant.
        struct Filter : Lines {
            const std::vector<NameWanted>* wanted;
            bool Matched(const MatchRecord& r) override {
                std::string f = FoldName(r.Name);
                DropHistorical(f);
                bool keep = !r.MatchedName.empty();
                for (const NameWanted& w : *wanted)
                    keep = keep || EditDistance(f, w.foldedKey, w.nearLimit) <= w.nearLimit;
                return !keep || Lines::Matched(r);
            }
        } every;
        every.wanted = &wanted;
        EngineState engine;
        ForEachPlace(Ohio, dir.path, engine, every);
        Lines named;
        bool used = false;
        ForEachPlaceNamed(Ohio, dir.path, engine, wanted, named, used);
        EXPECT_TRUE(used);
        EXPECT_EQ(named.lines, every.lines) << "seed " << seed;
    }
}

}  // namespace ts
