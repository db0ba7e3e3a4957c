#include <gtest/gtest.h>

#include <random>

#include "common/text.h"
#include "names/soundex.h"
#include "records/state_file_format.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::StateFile;
using test::TempDir;
using test::TestPlace;

namespace {

const StateRef Alabama{"AL", "Alabama"};
const StateRef Alaska{"AK", "Alaska"};

// Counties and places in first-byte order, with one name out of order after
// the T group and one with a lower-case initial at the end.
std::string AlabamaFile() {
    return StateFile({"Baldwin", "Jefferson", "Jeffersen", "madison", "Saint Clair"},
                     {
                         {"Alabaster", 5, {33, 6, 50, 86, 49, 0}},
                         {"Birmingham", 2, {33, 31, 15, 86, 48, 35}},
                         {"Bessemer", 2, {33, 24, 5, 86, 57, 16}},
                         {"Brighton", 2, {33, 26, 0, 86, 56, 0}},
                         {"Smith", 1, {30, 0, 0, 87, 0, 0}},
                         {"Smyth", 4, {30, 1, 0, 87, 1, 0}},
                         {"Sith", 1, {30, 2, 0, 87, 2, 0}},
                         {"Saint  Louis", 5, {33, 0, 0, 86, 0, 0}},
                         {"Townley", 2, {33, 40, 0, 87, 25, 0}},
                         {"Smithville", 1, {34, 0, 0, 88, 0, 0}},
                         {"birmingham", 3, {34, 1, 0, 88, 1, 0}},
                     },
                     2100, 1800, 5100, 5300);
}

std::vector<std::string> Search(const TempDir& dir, int type, const std::string& typed,
                                const StateRef& state = Alabama) {
    return test::SearchLines(dir.path, state, type, typed);
}

std::vector<std::string> Names(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
        std::string n = l.substr(3, 31);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        out.push_back(n);
    }
    return out;
}

}  // namespace

// One table per search type over the same file: what is found and in what order.
TEST(SearchStateFile, PlaceSearchesFindTheirNames) {
    TempDir dir;
    dir.Write("TWS.AL", AlabamaFile());
    using V = std::vector<std::string>;
    const struct {
        int type;
        const char* key;  // already trimmed and upper-cased, as the dialogue hands it over
        V names;
    } cases[] = {
        {1, "BIRMINGHAM", V{"Birmingham"}},  // not the lower-case initial
        {1, "SAINT LOUIS", V{}},             // inner blanks count
        {1, "SAINT  LOUIS", V{"Saint  Louis"}},
        {1, "SMITHVILLE", V{}},  // after the S group has ended
        {1, "ALABASTER", V{"Alabaster"}},
        {2, "SMYTHE", V{"Smith", "Smyth"}},
        {2, "BRIMINGHUM", V{"Birmingham"}},
        {3, "ING", V{"Birmingham", "birmingham"}},
        {3, "SMITH", V{"Smith", "Smithville"}},
        {3, "ZZZ", V{}},
        {4, "JEFFERSON", V{"Birmingham", "Bessemer", "Brighton", "Townley"}},
        {4, "NOWHERE", V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(Search(dir, c.type, c.key)), c.names) << c.type << " " << c.key;
}

// County searches post one line per county, in table order.
TEST(SearchStateFile, CountySearchesFindCounties) {
    TempDir dir;
    dir.Write("TWS.AL", AlabamaFile());
    using V = std::vector<std::string>;
    EXPECT_EQ(Search(dir, 6, "JEFFERSON"), V{"Alabama          Jefferson"});
    EXPECT_EQ(Search(dir, 6, "MADISON"), V{}) << "a lower-case initial is never found exactly";
    EXPECT_EQ(Search(dir, 7, "JEFFERSUN"),
              (V{"Alabama          Jefferson", "Alabama          Jeffersen"}));
    EXPECT_EQ(Search(dir, 8, "SON"), (V{"Alabama          Jefferson", "Alabama          madison"}));
}

// The place line to the column: name to 31, county to 30, then the coordinates.
TEST(MatchLines, PlaceLineLayout) {
    TempDir dir;
    const std::string name31(31, 'N'), county30 = "C" + std::string(29, 'c');
    dir.Write("TWS.AL", StateFile({county30, "Short"}, {{name31, 1, {9, 5, 7, 75, 0, 0}},
                                                        {"Nobody", 0, {40, 30, 5, 105, 2, 59}},
                                                        {"Nothing", 9, {0, 0, 0, 0, 0, 0}}}));
    const auto lines = Search(dir, 3, "N");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "AL " + name31 + county30 + "090507N 0750000W");
    EXPECT_EQ(lines[1],
              "AL Nobody" + std::string(25, ' ') + std::string(30, ' ') + "403005N 1050259W");
    EXPECT_EQ(lines[2].substr(34, 30), std::string(30, ' '))
        << "a county number past the table is blank";
    for (const auto& l : lines) EXPECT_EQ(l.size(), 80u);
    EXPECT_EQ(CountyLine(Alabama, "Baldwin").find("Baldwin"), 17u);
}

// The one decoder of the position bytes: the degrees, minutes and seconds
// as stored, decimal degrees north and east (beyond 180 west is east), and
// the CoordinateText made from the same decoding.
TEST(MatchLines, PositionsDecodeOnce) {
    const struct {
        uint8_t bytes[PositionBytes];
        double latitude, longitude;
        const char* text;
    } cases[] = {
        {{40, 30, 5, 105, 2, 59}, 40.50139, -105.04972, "403005N 1050259W"},
        {{9, 5, 7, 75, 0, 0}, 9.08528, -75.0, "090507N 0750000W"},
        {{0, 0, 0, 0, 0, 0}, 0, 0, "000000N 0000000W"},
        {{13, 28, 0, 215, 15, 0}, 13.46667, 144.75, "132800N 2151500W"},
        {{51, 52, 48, 180, 0, 0}, 51.88, -180.0, "515248N 1800000W"},
        {{0x80 | 14, 16, 41, 170, 42, 9}, -14.27806, -170.70250, "141641S 1704209W"},
        {{0x80, 30, 0, 0, 0, 0}, -0.5, 0, "003000S 0000000W"},
    };
    for (const auto& c : cases) {
        const DecodedPosition p = DecodePosition(c.bytes);
        EXPECT_NEAR(p.Latitude, c.latitude, 5e-6) << c.text;
        EXPECT_NEAR(p.Longitude, c.longitude, 5e-6) << c.text;
        EXPECT_EQ(FormatCoordinates(c.bytes), c.text);
        EXPECT_EQ(LatitudeText(p) + " " + LongitudeText(p), c.text);
        EXPECT_EQ(p.LongitudeDegrees, c.bytes[3]);
        EXPECT_EQ(p.South, (c.bytes[0] & SouthLatitudeBit) != 0) << c.text;
    }
}

// A missing file, and one without data, give the not-found line and no
// match; a file that is there but damaged says so, and one cut short gives
// the records before the cut and then says it was cut.
TEST(SearchStateFile, NotFoundLines) {
    TempDir dir;
    const std::string notFound = "TWS.AK not found!  Alaska not searched!";
    const std::string damagedLine = "TWS.AK damaged!  Alaska not searched!";
    EXPECT_EQ(Search(dir, 1, "ANY", Alaska), std::vector<std::string>{notFound});
    const std::string whole = StateFile({"A", "B"}, {{"Anvik", 1, {62, 39, 0, 160, 12, 0}},
                                                     {"Atka", 2, {52, 12, 0, 174, 12, 0}}});
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {damagedLine}},
        {"\x01", {damagedLine}},
        {std::string(10, '\0'), {notFound}},  // CountyCount 0: a file without data
        {StateFile({"A", "B"}, {}).replace(0, 2, "\xFF\xFF"), {damagedLine}},
        {StateFile({"A", "B"}, {}).replace(0, 1, "\x05"), {damagedLine}},
        {whole.substr(0, whole.size() - 3),
         {"AK Anvik" + std::string(26, ' ') + "A" + std::string(29, ' ') + "623900N 1601200W",
          "TWS.AK cut short!  Alaska searched in part!"}},
    };
    for (const auto& c : cases) {
        dir.Write("TWS.AK", c.bytes);
        EXPECT_EQ(Search(dir, 3, "A", Alaska), c.lines) << c.bytes.size();
    }
    dir.Write("TWS.AK", whole);
    EXPECT_EQ(Search(dir, 3, "A", Alaska).size(), 2u) << "a whole file says nothing more";
    // Three counties and no places: county matches, no place match.
    dir.Write("TWS.AK", StateFile({"Anchorage", "Bethel", "Kenai"}, {}));
    EXPECT_EQ(Search(dir, 8, "E", Alaska).size(), 3u);
    EXPECT_TRUE(Search(dir, 3, "E", Alaska).empty());
}

// The sound code as defined here, not the common American variant.
TEST(Soundex, WorkedExamples) {
    const struct {
        const char* name;
        const char* code;
    } cases[] = {{"ROBERT", "R163"},    {"RUPERT", "R163"},  {"SMITH", "S530"},
                 {"SMYTHE", "S530"},    {"TYMCZAK", "T522"}, {"ASHCRAFT", "A226"},
                 {"LLOYD", "L430"},     {"LEE", "L000"},     {"SAINT LOUIS", "S534"},
                 {"smith", "S530"},     {"A", "A000"},       {"PFISTER", "P123"},
                 {"9TH STREET", "9323"}};
    for (const auto& c : cases) EXPECT_EQ(Soundex(c.name), c.code) << c.name;
}

}  // namespace ts

namespace ts {

// What a search asks of the file: an exact search stops a window past its
// group; a proximity search far from a state reads its header alone.
TEST(SearchStateFile, ReadsNoMoreThanItNeeds) {
    TempDir dir;
    std::vector<TestPlace> places;
    for (char initial = 'A'; initial <= 'Z'; ++initial)
        for (int i = 0; i < 400; ++i)
            places.push_back({std::string(1, initial) + "place" + std::to_string(i), 1, {}});
    const std::string file = StateFile({"County"}, places, 100, 50, 50, 100);
    // With its group index, as the builder writes it: the folded names of an
    // initial also begin with an apostrophe, a backtick or an accented
    // letter, whose groups lie after the plain letters.
    ASSERT_EQ(WriteStateFile(dir.path, "TWS.AL", file), "");
    size_t groupEnd = file.find("Cplace0");
    ASSERT_NE(groupEnd, std::string::npos);
    for (int type : {1, 2}) {
        SearchQuery q;
        q.SearchType = type;
        q.SearchKey = "BPLACE7";
        PrepareQuery(q);
        EngineState engine;
        CollectSink sink;
        SearchStateFile(q, Alabama, dir.path, engine, sink);
        EXPECT_EQ(sink.lines.size(), type == 1 ? 1u : 400u) << "every Bplace sounds alike";
        EXPECT_LE(engine.bytesRead, static_cast<int64_t>(groupEnd) + WindowSize) << type;
    }
    SearchQuery q;
    q.SearchType = 5;
    q.SearchKey = "X";
    PrepareQuery(q);
    SetSearchCenter("403000N 1050000W", 10, q.Center, q.Box);
    q.RadiusSquared = 100;
    EngineState engine;
    CollectSink sink;
    SearchStateFile(q, Alabama, dir.path, engine, sink);
    EXPECT_EQ(engine.bytesRead, 10);
    EXPECT_TRUE(sink.lines.empty());
}

}  // namespace ts

namespace ts {

// The partial search, which looks for the key window by window, against the
// plain comparison of every name, over generated files (fixed seed).
TEST(SearchStateFile, PartialSearchAgreesWithNameByName) {
    TempDir dir;
    std::mt19937 rng(4096);
    const char alphabet[] = "aAbBvViIlLeE \xFF";
    for (int round = 0; round < 200; ++round) {
        std::vector<TestPlace> places;
        const int n = std::uniform_int_distribution<int>(1, 1500)(rng);
        for (int i = 0; i < n; ++i) {
            TestPlace p;
            const int len = std::uniform_int_distribution<int>(0, 12)(rng);
            for (int k = 0; k < len; ++k)
                p.name.push_back(alphabet[std::uniform_int_distribution<int>(0, 12)(rng)]);
            p.county = 1;
            // Data bytes that look like names and separators too: every one
            // of them (a damaged record, not shown), or the longitude degrees
            // alone, which may be any byte.
            const bool damaged = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
            for (int b = 0; b < 6; ++b)
                p.position[b] = static_cast<uint8_t>(
                    damaged || b == 3 ? alphabet[std::uniform_int_distribution<int>(0, 13)(rng)]
                                      : std::uniform_int_distribution<int>(0, 59)(rng));
            places.push_back(p);
        }
        dir.Write("TWS.AL", StateFile({"C"}, places));
        std::string key;
        const int klen = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int k = 0; k < klen; ++k)
            key.push_back(alphabet[std::uniform_int_distribution<int>(0, 12)(rng)]);
        key = UpperAz(key);
        size_t expected = 0;
        for (const auto& p : places)
            if (UpperAz(p.name).find(key) != std::string::npos && PositionInRange(p.position))
                ++expected;
        ASSERT_EQ(Search(dir, 3, key).size(), expected)
            << "round " << round << " key '" << key << "'";
    }
}

}  // namespace ts

namespace ts {

// The engine hands its sink records, not lines: a place's fields as read
// (name, county, position bytes), a county, or a state it could not search.
TEST(SearchStateFile, HandsRecordsToItsSink) {
    TempDir dir;
    dir.Write("TWS.AL", AlabamaFile());
    SearchQuery q;
    q.SearchType = CityExact;
    q.SearchKey = "BESSEMER";
    PrepareQuery(q);
    EngineState engine;
    CollectSink sink;
    EXPECT_TRUE(SearchStateFile(q, Alabama, dir.path, engine, sink));
    ASSERT_EQ(sink.records.size(), 1u);
    const StoredMatch& place = sink.records[0];
    EXPECT_EQ(place.Kind, MatchKind::Place);
    EXPECT_EQ(place.State.abbreviation, "AL");
    EXPECT_EQ(place.Name, "Bessemer");
    EXPECT_EQ(place.County, "Jefferson");
    EXPECT_EQ(std::vector<int>(place.Position, place.Position + PositionBytes),
              (std::vector<int>{33, 24, 5, 86, 57, 16}));
    EXPECT_EQ(sink.lines[0], MatchLine(View(place))) << "the line is made from the record";

    q.SearchType = CountyPartial;
    q.SearchKey = "MADI";
    PrepareQuery(q);
    sink = CollectSink{};
    SearchStateFile(q, Alabama, dir.path, engine, sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].Kind, MatchKind::County);
    EXPECT_EQ(sink.records[0].County, "madison");

    sink = CollectSink{};
    SearchStateFile(q, Alaska, dir.path, engine, sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].Kind, MatchKind::StateNotFound);
    EXPECT_EQ(sink.records[0].State.abbreviation, "AK");
}

// A sink that answers false ends the search at once, in every kind of search,
// and the engine says so to its caller.
TEST(SearchStateFile, ASinkStopsTheSearch) {
    TempDir dir;
    dir.Write("TWS.AL", AlabamaFile());
    const struct {
        int type;
        const char* key;
    } cases[] = {{CitySounds, "SMITH"},
                 {CityPartial, "I"},
                 {CountyCities, "JEFFERSON"},
                 {CountySounds, "JEFFERSON"},
                 {CountyPartial, "E"}};
    for (const auto& c : cases) {
        SearchQuery q;
        q.SearchType = c.type;
        q.SearchKey = c.key;
        PrepareQuery(q);
        EngineState engine;
        CollectSink all;
        ASSERT_TRUE(SearchStateFile(q, Alabama, dir.path, engine, all));
        ASSERT_GE(all.records.size(), 2u) << c.key << ": the case needs several matches";
        CollectSink one;
        one.stopAfter = 1;
        EXPECT_FALSE(SearchStateFile(q, Alabama, dir.path, engine, one)) << c.key;
        ASSERT_EQ(one.lines.size(), 1u) << c.key;
        EXPECT_EQ(one.lines[0], all.lines[0]) << c.key;
    }
}

}  // namespace ts

namespace ts {

// county-cities where several counties fold alike: the county written as the
// key (its letters' case aside) alone, where there is one; else every one of
// them, each reached by some key.
TEST(SearchStateFile, CountyCitiesOfCountiesThatFoldAlike) {
    TempDir dir;
    dir.Write("TWS.LA", StateFile({"Caddo Parish", "C\xA0" "ddo Parish", "Mount Uldor", "Mount Uldor County"},
                                  {
                                      {"Belcher", 1, {32, 45, 0, 93, 50, 0}},
                                      {"Blanchard", 2, {32, 34, 0, 93, 53, 0}},
                                      {"Keithville", 3, {32, 20, 0, 93, 50, 0}},
                                      {"Mooringsport", 4, {32, 41, 0, 93, 57, 0}},
                                  },
                                  1980, 1940, 5600, 5640));
    const StateRef louisiana{"LA", "Louisiana"};
    using V = std::vector<std::string>;
    const struct {
        const char* key;  // trimmed and upper-cased
        V names;
    } cases[] = {
        {"CADDO PARISH", {"Belcher"}},
        {"C\xA0" "DDO PARISH", {"Blanchard"}},
        {"CADDO", {"Belcher", "Blanchard"}},
        {"MOUNT ULDOR", {"Keithville"}},
        {"MOUNT ULDOR COUNTY", {"Mooringsport"}},
        {"MT ULDOR", {"Keithville", "Mooringsport"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(Search(dir, CountyCities, c.key, louisiana)), c.names) << c.key;
}

}  // namespace ts
