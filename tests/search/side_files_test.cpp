#include "search/side_files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>

#include "search/every_place.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "records/side_file_layout.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const StateRef Pennsylvania{"PA", "Pennsylvania"};

PlaceRow Place(const std::string& name, const std::string& county, int latMinutes) {
    PlaceRow p;
    p.state = 38;
    p.name = name;
    p.county = county;
    const uint8_t position[6] = {40, static_cast<uint8_t>(latMinutes), 27, 76, 24, 41};
    std::copy(position, position + 6, p.position);
    return p;
}

// A state file of these places and, beside it, side files of these facts
// (one per record, in file order).
std::string WriteState(const TempDir& dir, const std::vector<PlaceRow>& places,
                       const std::vector<SideRecord>& facts) {
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(places, summary);
    dir.Write("TWS.PA", bytes);
    const FileStamp stamp = StampAt(dir.path + "/TWS.PA");
    dir.Write("TWS.PA.ids", FeatureIdsBytes(bytes, stamp, facts));
    dir.Write("TWS.PA.var", VariantsBytes(bytes, stamp, facts));
    return bytes;
}

CollectSink Search(const std::string& dir, int type, const std::string& key, bool facts = true) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    q.WantsFeatureFacts = facts;
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, Pennsylvania, dir, engine, sink);
    return sink;
}

}  // namespace

// A variant matches as an official name does in the exact, sounds-like and
// partial searches: the place's record with the variant as MatchedName and
// its id and class; a place found by both names is posted once.
TEST(SideFiles, VariantsFoundByTheNameSearches) {
    TempDir dir;
    // File order: Cornwall, Lebanon, Myerstown.
    WriteState(dir,
               {Place("Lebanon", "Lebanon", 20), Place("Cornwall", "Lebanon", 16),
                Place("Myerstown", "Lebanon", 22)},
               {{"1", "Populated Place", {"Cornwall Furnace"}},
                {"1179290", "Populated Place", {"Steitztown", "Lebanon Town"}},
                {"3", "Populated Place", {}}});
    const std::string steitztown =
        "PA Steitztown (Lebanon)           Lebanon" + std::string(23, ' ') + "402027N 0762441W";
    const struct {
        int type;
        std::string key;
        std::vector<std::string> lines;
    } cases[] = {
        {CityExact, "STEITZTOWN", {steitztown}},
        {CitySounds, "STATSTAN", {steitztown}},
        {CityPartial, "EITZ", {steitztown}},
        {CityPartial,
         "LEBANON",
         {"PA Lebanon                        Lebanon" + std::string(23, ' ') + "402027N 0762441W"}},
        {CityPartial,
         "FURNACE",
         {"PA Cornwall Furnace (Cornwall)    Lebanon" + std::string(23, ' ') + "401627N 0762441W"}},
        {CityExact,
         "LEBANON TOWN",
         {"PA Lebanon Town (Lebanon)         Lebanon" + std::string(23, ' ') + "402027N 0762441W"}},
        {CountyCities, "LEBANON", {}},  // no name search: no variants, checked below
    };
    for (const auto& c : cases) {
        const CollectSink s = Search(dir.path, c.type, c.key);
        if (c.type == CountyCities) {
            EXPECT_EQ(s.lines.size(), 3u);
            for (const StoredMatch& m : s.records) EXPECT_TRUE(m.MatchedName.empty());
            continue;
        }
        EXPECT_EQ(s.lines, c.lines) << c.key;
    }
    const CollectSink s = Search(dir.path, CityExact, "STEITZTOWN");
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0].Name, "Lebanon");
    EXPECT_EQ(s.records[0].MatchedName, "Steitztown");
    EXPECT_EQ(s.records[0].FeatureId, "1179290");
    EXPECT_EQ(s.records[0].FeatureClass, "Populated Place");
    const CollectSink official = Search(dir.path, CityExact, "MYERSTOWN");
    ASSERT_EQ(official.records.size(), 1u);
    EXPECT_EQ(official.records[0].FeatureId, "3") << "official matches get their facts too";
    // A search whose output shows no ids does not read them.
    const CollectSink plain = Search(dir.path, CityExact, "STEITZTOWN", false);
    ASSERT_EQ(plain.records.size(), 1u);
    EXPECT_EQ(plain.records[0].MatchedName, "Steitztown");
    EXPECT_EQ(plain.records[0].FeatureId, "");
}

// The first phase of a search around a named place finds the place by its
// variant; the second phase does not list the centre again.
TEST(SideFiles, AroundAPlaceNamedByItsVariant) {
    TempDir dir;
    WriteState(dir, {Place("Lebanon", "Lebanon", 20), Place("Cornwall", "Lebanon", 16)},
               {{"1", "Populated Place", {}}, {"2", "Populated Place", {"Steitztown"}}});
    const CollectSink first = Search(dir.path, CityExact, "STEITZTOWN");
    ASSERT_EQ(first.records.size(), 1u);
    SearchQuery q;
    q.SearchKey = "x";
    PrepareQuery(q);
    AimAtPlace(q, first.records[0], 10);
    EXPECT_EQ(q.CoordinateText, "402027N 0762441W");
    EngineState engine;
    CollectSink around;
    SearchStateFile(q, Pennsylvania, dir.path, engine, around);
    ASSERT_EQ(around.lines.size(), 1u);
    EXPECT_EQ(around.lines[0].substr(0, 11), "PA Cornwall");
}

// Seeded: side files that do not fit their state file (a byte changed
// anywhere, cut, lengthened, another file's, or a state file written anew
// after them) change no line of any search and give no feature facts.
TEST(SideFiles, NotFittingChangesNoAnswer) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto word = [&] {
            std::string w;
            const int n = 1 + pick(8);
            for (int i = 0; i < n; ++i) w.push_back(static_cast<char>('A' + pick(4)));
            return w;
        };
        std::vector<PlaceRow> places;
        const int count = 1 + pick(30);
        for (int i = 0; i < count; ++i)
            places.push_back(Place(word(), pick(2) ? "Adams" : "Berks", pick(60)));
        std::vector<SideRecord> facts(places.size());
        for (SideRecord& f : facts) {
            f.featureId = std::to_string(rng());
            f.featureClass = "Populated Place";
            for (int v = pick(3); v > 0; --v) f.variants.push_back(word());
        }
        TempDir clean, damaged;
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        clean.Write("TWS.PA", bytes);
        damaged.Write("TWS.PA", bytes);
        const FileStamp stamp = StampAt(damaged.path + "/TWS.PA");
        std::string ids = FeatureIdsBytes(bytes, stamp, facts);
        std::string var = VariantsBytes(bytes, stamp, facts);
        std::string state = bytes;
        const int kind = pick(5);
        auto damage = [&](std::string& side) {
            if (side.empty())
                return;
            if (kind == 0)
                side[pick(static_cast<int>(side.size()))] ^= static_cast<char>(1 + pick(255));
            else if (kind == 1)
                side.resize(pick(static_cast<int>(side.size())));
            else if (kind == 2)
                side += std::string(1 + pick(20), static_cast<char>(pick(256)));
        };
        damage(ids);
        damage(var);
        if (kind == 3) {
            // The side files of another state file.
            std::vector<PlaceRow> other = places;
            other.push_back(Place(word() + "Z", "Adams", 1));
            const std::string otherBytes = StateFileBytes(other, summary);
            facts.resize(other.size());
            ids = FeatureIdsBytes(otherBytes, stamp, facts);
            var = VariantsBytes(otherBytes, stamp, facts);
        }
        if (kind == 4) {
            // The state file written anew with one more place.
            std::vector<PlaceRow> more = places;
            more.push_back(Place(word(), "Berks", 2));
            state = StateFileBytes(more, summary);
            clean.Write("TWS.PA", state);
            damaged.Write("TWS.PA", state);
        }
        damaged.Write("TWS.PA.ids", ids);
        damaged.Write("TWS.PA.var", var);
        for (int k = 0; k < 12; ++k) {
            const int type = k % 3 == 0 ? CityExact : k % 3 == 1 ? CitySounds : CityPartial;
            std::string key = word();
            if (type == CityPartial)
                key = key.substr(0, 1 + pick(2));
            const CollectSink a = Search(clean.path, type, key);
            const CollectSink b = Search(damaged.path, type, key);
            EXPECT_EQ(b.lines, a.lines) << "seed " << seed << " kind " << kind << " key " << key;
            for (const StoredMatch& m : b.records)
                EXPECT_TRUE(m.FeatureId.empty() && m.MatchedName.empty())
                    << "seed " << seed << " kind " << kind;
        }
    }
}

namespace {

// Little-endian word of bytes at.
uint64_t WordAt(const std::string& bytes, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Keeps the places a pass over every place hands over (their facts looked
// up by Keep) whose ordinal wanted says, and counts the official ones.
struct KeepSome : MatchSink {
    std::function<bool(int)> wanted;
    std::vector<std::pair<int, StoredMatch>> kept;
    int ordinal = 0;
    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place || !r.MatchedName.empty())
            return true;
        if (wanted(ordinal))
            kept.emplace_back(ordinal, Keep(r));
        ++ordinal;
        return true;
    }
};

}  // namespace

// Seeded: the ids are looked up a block at a time, for the records kept
// only; each record kept gets the facts written for it, in every block. A
// block whose bytes are changed gives its records none and leaves the other
// blocks' facts as written; a changed directory leaves every record without.
TEST(SideFiles, IdsLookedUpForTheRecordsKept) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<PlaceRow> places;
        const int count = 1 + pick(900);
        for (int i = 0; i < count; ++i) {
            std::string name(1 + pick(12), 'A');
            for (char& c : name) c = static_cast<char>('A' + pick(26));
            places.push_back(Place(name, pick(2) ? "Adams" : "Berks", pick(60)));
        }
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(places, summary);
        std::vector<RecordSpan> spans;
        PlaceRecordSpans(bytes, spans);
        std::vector<SideRecord> facts(spans.size());
        for (SideRecord& f : facts) {
            f.featureId = std::to_string(rng() % 100000000);
            f.featureClass = pick(3) ? "Populated Place" : "Locale";
        }
        TempDir dir;
        dir.Write("TWS.PA", bytes);
        const std::string ids = FeatureIdsBytes(bytes, StampAt(dir.path + "/TWS.PA"), facts);
        const size_t blocks = (spans.size() + 127) / 128;
        // 0: as written; 1: a byte of one block's entries changed; 2: a byte
        // of the directory changed.
        const int kind = pick(3);
        const size_t damagedBlock = static_cast<size_t>(pick(static_cast<int>(blocks)));
        std::string side = ids;
        const size_t body = SideHeadBytes + 24 * blocks;
        if (kind == 1) {
            const size_t begin = body + (damagedBlock == 0 ? 0 : WordAt(ids, SideHeadBytes + 24 * damagedBlock - 16));
            const size_t end = body + WordAt(ids, SideHeadBytes + 24 * damagedBlock + 8);
            side[begin + static_cast<size_t>(pick(static_cast<int>(end - begin)))] ^= 0x10;
        } else if (kind == 2) {
            side[SideHeadBytes + static_cast<size_t>(pick(static_cast<int>(24 * blocks)))] ^= 0x01;
        }
        dir.Write("TWS.PA.ids", side);
        auto expected = [&](int i) {
            const bool none = kind == 2 || (kind == 1 && static_cast<size_t>(i) / 128 == damagedBlock);
            return none ? std::make_pair(std::string(), std::string())
                        : std::make_pair(facts[i].featureId, facts[i].featureClass);
        };
        // Every record kept, then one in 301.
        for (const int every : {1, 301}) {
            KeepSome sink;
            sink.wanted = [&](int i) { return i % every == every - 1 || every == 1; };
            EngineState engine;
            ForEachPlace(Pennsylvania, dir.path, engine, sink);
            ASSERT_EQ(sink.ordinal, static_cast<int>(spans.size())) << "seed " << seed;
            for (const auto& [i, m] : sink.kept)
                EXPECT_EQ(std::make_pair(m.FeatureId, m.FeatureClass), expected(i))
                    << "seed " << seed << " kind " << kind << " record " << i;
            if (every == 301 && kind == 0 && blocks > 2) {
                EXPECT_LT(engine.sideBytesRead, static_cast<int64_t>(ids.size()))
                    << "only the blocks of the records kept are read";
            }
        }
        // The search with facts: every place of a partial search of its letter.
        for (const char* key : {"E", "Q"}) {
            const CollectSink found = Search(dir.path, CityPartial, key);
            KeepSome all;
            all.wanted = [](int) { return true; };
            EngineState engine;
            ForEachPlace(Pennsylvania, dir.path, engine, all);
            size_t at = 0;
            for (const auto& [i, m] : all.kept) {
                if (m.Name.find(key) == std::string::npos)
                    continue;
                ASSERT_LT(at, found.records.size());
                EXPECT_EQ(found.records[at].Name, m.Name);
                EXPECT_EQ(std::make_pair(found.records[at].FeatureId, found.records[at].FeatureClass),
                          expected(i))
                    << "seed " << seed << " record " << i;
                ++at;
            }
            EXPECT_EQ(at, found.records.size());
        }
    }
}

// A pass over every place that keeps none of them reads no side file but
// its head (to see that it is of the state file open), and one that keeps a
// few reads the directory and their blocks only.
TEST(SideFiles, APassThatKeepsNothingReadsNoIds) {
    std::vector<PlaceRow> places;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "P";
        name += std::to_string(100000 + i);
        places.push_back(Place(name, "Adams", i % 60));
    }
    StateFileSummary summary;
    const std::string bytes = StateFileBytes(places, summary);
    std::vector<SideRecord> facts(places.size(), {"12345678", "Populated Place", {}});
    TempDir dir;
    dir.Write("TWS.PA", bytes);
    const std::string ids = FeatureIdsBytes(bytes, StampAt(dir.path + "/TWS.PA"), facts);
    dir.Write("TWS.PA.ids", ids);
    const struct {
        std::function<bool(int)> wanted;
        int64_t most;
    } cases[] = {{[](int) { return false; }, static_cast<int64_t>(SideHeadBytes)},
                 {[](int i) { return i == 1500 || i == 1501; },
                  static_cast<int64_t>(SideHeadBytes + 24 * 16 + ids.size() / 12)}};
    for (const auto& c : cases) {
        KeepSome sink;
        sink.wanted = c.wanted;
        EngineState engine;
        ForEachPlace(Pennsylvania, dir.path, engine, sink);
        EXPECT_LE(engine.sideBytesRead, c.most);
        for (const auto& kept : sink.kept) {
            EXPECT_EQ(kept.second.FeatureId, "12345678");
        }
    }
}

// A state file with nothing to add gets no side file.
TEST(SideFiles, NothingToSayNoFile) {
    StateFileSummary summary;
    const std::string bytes = StateFileBytes({Place("Lebanon", "Lebanon", 20)}, summary);
    EXPECT_EQ(VariantsBytes(bytes, {}, {{"1", "Populated Place", {}}}), "");
    EXPECT_EQ(FeatureIdsBytes(bytes, {}, {{"", "", {"Steitztown"}}}), "");
    EXPECT_NE(FeatureIdsBytes(bytes, {}, {{"1", "", {}}}), "");
}

namespace {

// Lowers the limit of open files so that only `spare` more can be opened,
// for a scope.
struct FewDescriptors {
    rlimit saved{};
    explicit FewDescriptors(int spare) {
        getrlimit(RLIMIT_NOFILE, &saved);
        const int lowest = dup(0);  // the lowest free descriptor
        close(lowest);
        rlimit few = saved;
        few.rlim_cur = static_cast<rlim_t>(lowest + spare);
        setrlimit(RLIMIT_NOFILE, &few);
    }
    ~FewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved); }
};

}  // namespace

// A state file or side file that is there but cannot be opened (no
// descriptor left) is never taken for a missing one: the search says so in a
// not-found record carrying the system's error, after what it could read.
TEST(SideFiles, FilesThereButNotOpenedAreReported) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    TempDir dir;
    WriteState(dir, {Place("Lebanon", "Lebanon", 20)}, {{"1179290", "Populated Place", {}}});
    for (const int spare : {0, 1}) {
        SearchQuery q;
        q.SearchType = CityExact;
        q.SearchKey = "LEBANON";
        PrepareQuery(q);
        EngineState engine;
        CollectSink search, every;
        {
            FewDescriptors few(spare);
            SearchStateFile(q, Pennsylvania, dir.path, engine, search);
            ForEachPlace(Pennsylvania, dir.path, engine, every);
        }
        for (const CollectSink* sink : {&search, &every}) {
            ASSERT_FALSE(sink->records.empty()) << spare;
            const StoredMatch& last = sink->records.back();
            EXPECT_EQ(last.Kind, MatchKind::StateNotFound) << spare;
            EXPECT_EQ(sink->errors, std::vector<int>{EMFILE}) << spare;
            // With one descriptor the state file is read, without its ids.
            EXPECT_EQ(sink->records.size(), spare == 1 ? 2u : 1u) << spare;
        }
    }
    // A file that is not there is missing, with no error.
    EngineState engine;
    CollectSink sink;
    ForEachPlace({"NJ", "New Jersey"}, dir.path, engine, sink);
    EXPECT_EQ(sink.errors, std::vector<int>{0});
}

}  // namespace ts
