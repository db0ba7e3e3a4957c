#include "search/side_files.h"

#include <gtest/gtest.h>

#include <random>

#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tools/state_file_writer.h"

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
    dir.Write("TWS.PA.ids", FeatureIdsBytes(bytes, facts));
    dir.Write("TWS.PA.var", VariantsBytes(bytes, facts));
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
        std::string ids = FeatureIdsBytes(bytes, facts), var = VariantsBytes(bytes, facts);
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
            ids = FeatureIdsBytes(otherBytes, facts);
            var = VariantsBytes(otherBytes, facts);
        }
        if (kind == 4) {
            // The state file written anew with one more place.
            std::vector<PlaceRow> more = places;
            more.push_back(Place(word(), "Berks", 2));
            state = StateFileBytes(more, summary);
            clean.Write("TWS.PA", state);
        }
        damaged.Write("TWS.PA", state);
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

// A state file with nothing to add gets no side file.
TEST(SideFiles, NothingToSayNoFile) {
    StateFileSummary summary;
    const std::string bytes = StateFileBytes({Place("Lebanon", "Lebanon", 20)}, summary);
    EXPECT_EQ(VariantsBytes(bytes, {{"1", "Populated Place", {}}}), "");
    EXPECT_EQ(FeatureIdsBytes(bytes, {{"", "", {"Steitztown"}}}), "");
    EXPECT_NE(FeatureIdsBytes(bytes, {{"1", "", {}}}), "");
}

}  // namespace ts
