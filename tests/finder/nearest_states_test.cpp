#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/states.h"
#include "search/name_index.h"
#include "tests/support/fixtures.h"
#include "finder/class_filter.h"
#include "finder/nearest.h"
#include "builder/all_names.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::TempDir;

namespace {

const char* const Classes[] = {"Populated Place", "Stream", "Summit"};

// A place at latitude (negative: south) and west longitude (above 180: east
// of 180), in whole seconds.
PlaceRow Place(int state, const std::string& name, double latitude, double west, int n) {
    PlaceRow p;
    p.state = state;
    p.name = name;
    p.county = n % 3 ? "Lake" : "Hill";
    p.featureId = std::to_string(1000 + n);
    p.featureClass = Classes[n % 3];
    const long la = std::lround(std::fabs(latitude) * 3600), lo = std::lround(west * 3600);
    p.position[0] = static_cast<uint8_t>(la / 3600) | (latitude < 0 ? SouthLatitudeBit : 0);
    p.position[1] = static_cast<uint8_t>(la / 60 % 60);
    p.position[2] = static_cast<uint8_t>(la % 60);
    p.position[3] = static_cast<uint8_t>(lo / 3600);
    p.position[4] = static_cast<uint8_t>(lo / 60 % 60);
    p.position[5] = static_cast<uint8_t>(lo % 60);
    return p;
}

// Where a state's made-up places lie: south, north, east and west limits in
// degrees (west longitude).
struct Area {
    int state;
    double south, north, east, west;
};

// Alaska across the 180th meridian, Hawaii, American Samoa south of the
// equator, Guam east of 180, and states of the mainland, some of them
// overlapping.
const Area Areas[] = {
    {2, 51, 71, 130, 188},      {11, 18.9, 22.3, 154.8, 160.3}, {52, -14.6, -11, 168, 171.2},
    {53, 13.2, 13.7, 215, 215.4}, {5, 32.5, 42, 114, 124.4},   {9, 24.5, 31, 80, 87.6},
    {32, 40.5, 45, 71.8, 79.8},  {38, 39.7, 42.3, 74.7, 80.5}, {30, 38.9, 41.4, 73.9, 75.6},
    {43, 25.8, 36.5, 93.5, 106.6}, {27, 40, 43, 95.3, 104},     {47, 45.5, 49, 117, 124.8},
};

// The places of a state, a few of them on the spot of one before.
std::vector<PlaceRow> PlacesOf(const Area& a, std::mt19937& rng) {
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<PlaceRow> places;
    for (int i = 1 + static_cast<int>(rng() % 300); i > 0; --i) {
        if (rng() % 10 == 0 && !places.empty()) {
            places.push_back(places[rng() % places.size()]);
            places.back().name = "Twin " + std::to_string(i);
            continue;
        }
        places.push_back(Place(a.state, "Place " + std::to_string(i), real(a.south, a.north),
                               real(a.east, a.west), i));
    }
    return places;
}

// Writes the state file of places into dir, its fact and variant files
// when sides, and its spatial index, damaged or left out now and then.
void WriteState(const TempDir& dir, const std::vector<PlaceRow>& places, bool sides,
                std::mt19937& rng) {
    HeldState held;
    for (const PlaceRow& p : places) ASSERT_TRUE(HoldPlace(held, p));
    StateFileSummary summary;
    std::vector<uint32_t> order;
    const std::string bytes = StateFileBytes(held, summary, &order);
    const std::string name = std::string("TWS.") + StateAbbreviations[places.front().state];
    dir.Write(name, bytes);
    if (sides) {
        int64_t kept = 0;
        ASSERT_EQ(WriteSideFiles(dir.path, name, bytes, SideRecordsOf(bytes, held, order, {}, kept)),
                  "");
    }
    std::string geo = IndexBytes(dir.path + "/" + name, IndexKind::Cells);
    if (rng() % 6 == 0)
        geo[rng() % geo.size()] ^= 0x08;
    if (rng() % 8 != 0)
        dir.Write(name + ".geo", geo);
    else
        std::remove((dir.path + "/" + name + ".geo").c_str());
}

std::vector<std::string> Lines(const std::vector<NearPlace>& places) {
    std::vector<std::string> out;
    for (const NearPlace& p : places)
        out.push_back(MatchLine(View(p.match)) + " " + p.match.FeatureId + " " +
                      std::to_string(p.miles) + " " + std::to_string(p.ordinal));
    return out;
}

}  // namespace

// Seeded: reading only the states whose limits can hold one of the nearest
// places finds what reading every place of every state finds, in the same
// order, ties and all: points over and around the mainland and the islands,
// counts from 1 to 50, with and without the side files, a class kept or
// every one, some states chosen or all, spatial indexes damaged or missing.
TEST(NearestStates, AsReadingEveryPlace) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        TempDir dir;
        const bool sides = seed % 2 == 0;
        for (const Area& a : Areas)
            if (rng() % 4 != 0)
                WriteState(dir, PlacesOf(a, rng), sides, rng);
        for (int k = 0; k < 12; ++k) {
            const Area& near = Areas[rng() % std::size(Areas)];
            // Mostly near a state, now and then anywhere around.
            const double la = rng() % 3 ? real(near.south - 3, near.north + 3) : real(-25, 75);
            double west = rng() % 3 ? real(near.east - 4, near.west + 4) : real(60, 220);
            const double lo = west > 180 ? 360 - west : -west;
            const int count = 1 + static_cast<int>(rng() % 50);
            ClassFilter classes;
            if (sides && rng() % 2)
                AddClass(classes, Classes[rng() % 3]);
            bool states[StateTableSize + 1] = {};
            for (bool& s : states) s = rng() % 3 != 0;
            NearestChoice quick;
            quick.classes = classes.classes.empty() ? nullptr : &classes;
            quick.states = rng() % 2 ? states : nullptr;
            NearestChoice slow = quick;
            slow.readEveryPlace = true;
            std::vector<std::string> missingA, missingB, unreadableA, unreadableB;
            const auto a = Lines(NearestPlaces(la, lo, count, dir.path, &missingA, slow, &unreadableA));
            const auto b = Lines(NearestPlaces(la, lo, count, dir.path, &missingB, quick, &unreadableB));
            ASSERT_EQ(b, a) << "seed " << seed << " at " << la << " " << lo << " count " << count;
            EXPECT_EQ(missingB, missingA);
            EXPECT_EQ(unreadableB, unreadableA);
            EXPECT_FALSE(a.empty() && !quick.states && !quick.classes) << "seed " << seed;
        }
    }
}

}  // namespace ts
