#include "search/coordinates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::CollectSink;
using test::StateFile;
using test::TempDir;

// Accepted lengths, degree limits, minutes and seconds to 59, digits only.
TEST(Coordinates, ValidateTable) {
    const struct {
        const char* text;
        int full;
        bool ok;
    } cases[] = {
        {"403000", 6, true},
        {"4030", 6, true},
        {"40300", 6, false},
        {"4030000", 6, false},
        {"900000", 6, true},
        {"910000", 6, false},
        {"405900", 6, true},
        {"406000", 6, false},
        {"403059", 6, true},
        {"403060", 6, false},
        {"0890000", 7, true},
        {"08900", 7, true},
        {"890000", 7, true},
        {"8900", 7, true},
        {"1800000", 7, true},
        {"1810000", 7, false},
        {"089", 7, false},
        {"08900000", 7, false},
        {"40-500", 6, false},
        {"4030-1", 6, false},
        {"-40000", 6, false},
        {"", 6, false},
        // Only digits; nothing north of the pole.
        {"4o3000", 6, false},
        {"abcdef", 6, false},
        {"40 300", 6, false},
        {"08900x", 7, false},
        {"+4030", 6, false},
        {"905959", 6, false},
        {"9001", 6, false},
        {"9000", 6, true},
    };
    for (const auto& c : cases) EXPECT_EQ(CoordinateAccepted(c.text, c.full), c.ok) << c.text;
}

// Short forms become the full six or seven digits.
TEST(Coordinates, Normalise) {
    EXPECT_EQ(NormaliseCoordinate("4030", 6), "403000");
    EXPECT_EQ(NormaliseCoordinate("8900", 7), "0890000");
    EXPECT_EQ(NormaliseCoordinate("08900", 7), "0890000");
    EXPECT_EQ(NormaliseCoordinate("890000", 7), "0890000");
    EXPECT_EQ(NormaliseCoordinate("0890000", 7), "0890000");
    EXPECT_EQ(NormaliseCoordinate("8530", 7), "0853000");
    EXPECT_EQ(NormaliseCoordinate("853015", 7), "0853015");
}

// Rounding to whole minutes: 30 seconds stay, 31 round up, into the next degree.
TEST(Coordinates, CentreRoundingAndBox) {
    SearchCenter c;
    SearchBox b;
    SetSearchCenter("403030N 1050031W", 10, c, b);
    EXPECT_EQ(c.latitude, 40 * 60 + 30);
    EXPECT_EQ(c.longitude, 105 * 60 + 1);
    SetSearchCenter("405931N 0895931W", 5, c, b);
    EXPECT_EQ(c.latitude, 41 * 60);
    EXPECT_EQ(c.longitude, 90 * 60);
    // North and south the box reaches the radius's great-circle minutes
    // (5 / 1.1515 = 4.3) and a minute more for the rounding of the centre and
    // the places, 6.
    EXPECT_EQ(b.south, 41 * 60 - 6);
    EXPECT_EQ(b.north, 41 * 60 + 6);
    // East-west the box reaches radius / latitude factor of its north edge:
    // 5 / ((90 - 41 06/60) / 90) = 9.2, rounded up (wider than the
    // great-circle reach, 5 / (1.1515 cos 41 06') + 1 = 6.8).
    EXPECT_EQ(b.east, 90 * 60 - 10);
    EXPECT_EQ(b.west, 90 * 60 + 10);
    SetSearchCenter("", 5, c, b);
    EXPECT_EQ(c.latitude, 0);
    EXPECT_EQ(c.longitude, 0);
}

// A radius is the great-circle distance: 40 45N 105 20W lies 24.6 miles from
// 40 30N 105 00W, inside a radius of 25 and not of 24 (the older flat test
// took it at 20); the centre itself is 0 miles away; a place in range but
// outside the box is left to the box.
TEST(Coordinates, DistanceWorkedExample) {
    SearchCenter c;
    SearchBox b;
    SetSearchCenter("403000N 1050000W", 20, c, b);
    EXPECT_DOUBLE_EQ(c.exactLatitude, 40.5);
    EXPECT_DOUBLE_EQ(c.exactLongitude, 105.0);
    EXPECT_NEAR(GreatCircleMiles(40.5, 105, 40.75, 105 + 20 / 60.0), 24.575, 0.001);
    const uint8_t place[6] = {40, 45, 0, 105, 20, 0};
    EXPECT_FALSE(WithinRadius(place, c, b, 400));
    SetSearchCenter("403000N 1050000W", 25, c, b);
    EXPECT_TRUE(WithinRadius(place, c, b, 625));
    SetSearchCenter("403000N 1050000W", 24, c, b);
    EXPECT_FALSE(WithinRadius(place, c, b, 576));
    const uint8_t centre[6] = {40, 30, 0, 105, 0, 0};
    EXPECT_TRUE(WithinRadius(centre, c, b, 4));
    // Seconds count: 40 30 00N to 40 35 27N is 6.28 miles.
    const uint8_t north[6] = {40, 35, 27, 105, 0, 0};
    SetSearchCenter("403000N 1050000W", 6, c, b);
    EXPECT_FALSE(WithinRadius(north, c, b, 36));
    SetSearchCenter("403000N 1050000W", 7, c, b);
    EXPECT_TRUE(WithinRadius(north, c, b, 49));
    SearchBox away = b;
    away.north = static_cast<int16_t>(40 * 60 + 31);
    EXPECT_FALSE(WithinRadius(north, c, away, 49));
}

// Boxes that only touch are apart; overlapping ones are read.
TEST(Coordinates, BoxPreTest) {
    SearchBox box{100, 200, 1000, 1100};
    EXPECT_TRUE(BoxOverlaps(box, {150, 50, 900, 1050}));
    EXPECT_FALSE(BoxOverlaps(box, {100, 50, 900, 1050})) << "north limit on the south edge";
    EXPECT_FALSE(BoxOverlaps(box, {300, 200, 900, 1050})) << "south limit on the north edge";
    EXPECT_FALSE(BoxOverlaps(box, {150, 50, 1100, 1200})) << "east limit on the west edge";
    EXPECT_FALSE(BoxOverlaps(box, {150, 50, 900, 1000})) << "west limit on the east edge";
}

// A proximity search posts places in range (not Corner, 24.6 miles away at
// the box's corner), not the centre line, and reads no state whose limits
// only touch the box.
TEST(Coordinates, ProximitySearchOverFiles) {
    TempDir dir;
    dir.Write("TWS.CO", StateFile({"Boulder"},
                                  {{"Centre", 1, {40, 30, 0, 105, 0, 0}},
                                   {"Near", 1, {40, 45, 0, 105, 10, 0}},
                                   {"Corner", 1, {40, 45, 0, 105, 20, 0}},
                                   {"Far", 1, {41, 30, 0, 105, 0, 0}}},
                                  2500, 2300, 6000, 6500));
    SearchQuery q;
    q.SearchType = 5;
    q.SearchKey = "X";
    PrepareQuery(q);
    SetSearchCenter("403000N 1050000W", 20, q.Center, q.Box);
    q.RadiusSquared = 400;
    EngineState engine;
    CollectSink sink;
    const StateRef co{"CO", "Colorado"};
    q.HasCentrePlace = true;
    q.CentrePlace.State = co;
    q.CentrePlace.Name = "Centre";
    q.CentrePlace.County = "Boulder";
    const uint8_t centre[PositionBytes] = {40, 30, 0, 105, 0, 0};
    std::copy(centre, centre + PositionBytes, q.CentrePlace.Position);
    SearchStateFile(q, co, dir.path, engine, sink);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].substr(0, 7), "CO Near");

    // The same places in a file whose north limit is the box's south edge.
    sink.lines.clear();
    dir.Write("TWS.CO", StateFile({"Boulder"}, {{"Centre", 1, {40, 30, 0, 105, 0, 0}}}, 2410, 2300,
                                  6000, 6500));
    SearchStateFile(q, co, dir.path, engine, sink);
    EXPECT_TRUE(sink.lines.empty());
}

namespace {

// Every place of a state file, by a plain split of its bytes: the county
// names, then name, separator, county number and six position bytes.
struct FilePlace {
    std::string name;
    int county;
    uint8_t position[6];
};
std::vector<FilePlace> AllPlaces(const std::string& bytes, std::vector<std::string>& counties) {
    std::vector<FilePlace> out;
    counties.assign(1, "");
    if (bytes.size() < 10)
        return out;
    const int count = static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8);
    size_t at = 10;
    for (int i = 0; i < count; ++i) {
        const size_t end = bytes.find('\xFF', at);
        counties.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    while (at < bytes.size()) {
        const size_t end = bytes.find('\xFF', at);
        if (end == std::string::npos || end + 7 >= bytes.size())
            break;
        FilePlace p{bytes.substr(at, end - at), static_cast<uint8_t>(bytes[end + 1]), {}};
        std::memcpy(p.position, bytes.data() + end + 2, 6);
        out.push_back(p);
        at = end + 8;
    }
    return out;
}

}  // namespace

// A search around a centre finds exactly the places within the radius's
// great-circle distance over every place of every state, neighbouring states
// included: neither the box pre-test of the states nor that of the places
// ever passes over a match. Checked over the bundled
// sample, with Hopedale OH (Avella PA, 24.1 miles away, lies 27 minutes east,
// beyond a square box of the radius) and seeded random centres.
TEST(Coordinates, ProximityEqualsTheDistanceTestEverywhere) {
    TempDir dir;
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + TOWNSCOPE_SAMPLE +
                           " >/dev/null")
                              .c_str()),
              0);
    Tables tab;
    LoadTables(tab);
    struct StateData {
        StateRef ref;
        std::vector<std::string> counties;
        std::vector<FilePlace> places;
    };
    std::vector<StateData> states;
    for (int i = 1; i <= StateCount; ++i) {
        StateData d{{tab.StateAbbreviation[i], StateName(tab, i)}, {}, {}};
        d.places = AllPlaces(dir.Read("TWS." + d.ref.abbreviation), d.counties);
        states.push_back(d);
    }
    auto check = [&](const std::string& centre, int radius) {
        SearchQuery q;
        q.SearchType = 5;
        q.SearchKey = "X";
        PrepareQuery(q);
        SetSearchCenter(centre, radius, q.Center, q.Box);
        q.RadiusSquared = radius * radius;
        EngineState engine;
        CollectSink sink;
        std::vector<std::string> expected;
        for (const StateData& s : states) {
            SearchStateFile(q, s.ref, dir.path, engine, sink);
            for (const FilePlace& p : s.places) {
                const uint8_t* b = p.position;
                const double miles =
                    GreatCircleMiles(q.Center.exactLatitude, q.Center.exactLongitude,
                                     DegreesOf(b[0], b[1], b[2]), DegreesOf(b[3], b[4], b[5]));
                if (miles <= radius)
                    expected.push_back(PlaceLine(s.ref, p.name, s.counties[p.county], p.position));
            }
        }
        return std::make_pair(sink.lines, expected);
    };
    const auto [hopedale, hopedaleExpected] = check("402059N 0805408W", 25);
    EXPECT_EQ(hopedale, hopedaleExpected);
    bool avella = false;
    for (const auto& line : hopedale) avella = avella || line.substr(0, 9) == "PA Avella";
    EXPECT_TRUE(avella) << "Avella PA is 24.1 miles from Hopedale OH";

    std::mt19937 rng(12122026);
    for (int round = 0; round < 200; ++round) {
        char centre[17];
        std::snprintf(centre, sizeof centre, "%02d%02d%02dN %03d%02d%02dW",
                      std::uniform_int_distribution<int>(25, 49)(rng),
                      std::uniform_int_distribution<int>(0, 59)(rng),
                      std::uniform_int_distribution<int>(0, 59)(rng),
                      std::uniform_int_distribution<int>(67, 124)(rng),
                      std::uniform_int_distribution<int>(0, 59)(rng),
                      std::uniform_int_distribution<int>(0, 59)(rng));
        const int radius = std::uniform_int_distribution<int>(2, 99)(rng);
        const auto [got, expected] = check(centre, radius);
        ASSERT_EQ(got, expected) << "round " << round << ": " << centre << " radius " << radius;
    }
}

}  // namespace ts
