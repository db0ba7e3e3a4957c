#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/states.h"
#include "search/name_index.h"
#include "tests/support/fixtures.h"
#include "finder/nearest.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::TempDir;

namespace {

// A place of state (StateTable index) at latitude (negative: south) and
// west longitude (above 180: east of 180), in whole seconds.
PlaceRow At(int state, const std::string& name, double latitude, double west) {
    PlaceRow p;
    p.state = state;
    p.name = name;
    p.county = "Kodiak";
    const bool south = latitude < 0;
    const long la = std::lround(std::fabs(latitude) * 3600), lo = std::lround(west * 3600);
    p.position[0] = static_cast<uint8_t>(la / 3600) | (south ? SouthLatitudeBit : 0);
    p.position[1] = static_cast<uint8_t>(la / 60 % 60);
    p.position[2] = static_cast<uint8_t>(la % 60);
    p.position[3] = static_cast<uint8_t>(lo / 3600);
    p.position[4] = static_cast<uint8_t>(lo / 60 % 60);
    p.position[5] = static_cast<uint8_t>(lo % 60);
    return p;
}

std::vector<std::string> Lines(const std::vector<NearPlace>& places) {
    std::vector<std::string> out;
    for (const NearPlace& p : places)
        out.push_back(MatchLine(View(p.match)) + " " + std::to_string(p.miles) + " " + std::to_string(p.ordinal));
    return out;
}

}  // namespace

// Seeded: the places nearest a point by the spatial index are those of the
// look at every place, in the same order (ties by state, then file order),
// for points near and far, across the 180th meridian and the equator, for
// places stacked on one spot, counts beyond the places there are, and with
// an index damaged or missing for a state.
TEST(SpatialIndex, NearestAsWithoutIt) {
    const int Alaska = 2, Hawaii = 11, Samoa = 52;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        TempDir plain, indexed;
        for (const int s : {Alaska, Hawaii, Samoa}) {
            std::vector<PlaceRow> places;
            for (int i = 1 + pick(400); i > 0; --i) {
                double la = s == Alaska ? real(51, 71) : s == Hawaii ? real(18.9, 22.3) : real(-14.6, -11);
                double west = s == Alaska ? real(130, 190) : s == Hawaii ? real(154, 160.3) : real(168, 171.2);
                if (pick(10) == 0 && !places.empty()) {
                    // Another place on the spot of one before.
                    places.push_back(places[pick(static_cast<int>(places.size()))]);
                    places.back().name = "Twin " + std::to_string(i);
                    continue;
                }
                places.push_back(At(s, "Place " + std::to_string(i), la, west));
            }
            StateFileSummary summary;
            const std::string name = std::string("TWS.") + StateAbbreviations[s];
            const std::string bytes = StateFileBytes(places, summary);
            plain.Write(name, bytes);
            indexed.Write(name, bytes);
            std::string geo = IndexBytes(indexed.path + "/" + name, IndexKind::Cells);
            if (pick(6) == 0)
                geo[pick(static_cast<int>(geo.size()))] ^= 0x08;
            if (pick(8) != 0)
                indexed.Write(name + ".geo", geo);
        }
        for (int k = 0; k < 6; ++k) {
            const double la = real(-20, 75), lo = pick(2) ? real(-180, -120) : real(160, 180);
            const int count = 1 + pick(k % 2 ? 30 : 1500);
            std::vector<std::string> missingA, missingB;
            const auto a = NearestPlaces(la, lo, count, plain.path, &missingA);
            const auto b = NearestPlaces(la, lo, count, indexed.path, &missingB);
            const std::vector<std::string> la1 = Lines(a), lb = Lines(b);
            ASSERT_EQ(lb.size(), la1.size()) << "seed " << seed;
            for (size_t i = 0; i < la1.size(); ++i)
                ASSERT_EQ(lb[i], la1[i]) << "seed " << seed << " at " << la << " " << lo << " count "
                                         << count << " place " << i;
            EXPECT_EQ(missingB, missingA);
        }
    }
}

}  // namespace ts

namespace ts {

// A state file cut short says so whether nearest reads it by its spatial
// index (made of the cut file) or whole: the same places, and the state
// named among those it could not read whole, both ways.
TEST(SpatialIndex, CutFileToldByTheIndexAsWhole) {
    const int Alaska = 2;
    std::vector<PlaceRow> places;
    for (int i = 0; i < 300; ++i) places.push_back(At(Alaska, "Place " + std::to_string(i), 60 + i * 0.01, 150));
    StateFileSummary summary;
    std::string bytes = StateFileBytes(places, summary);
    bytes.resize(bytes.size() - 3);  // the last record cut
    TempDir plain, indexed;
    plain.Write("TWS.AK", bytes);
    indexed.Write("TWS.AK", bytes);
    indexed.Write("TWS.AK.geo", IndexBytes(indexed.path + "/TWS.AK", IndexKind::Cells));
    std::vector<std::string> missingA, missingB;
    const auto a = NearestPlaces(61, -150, 5, plain.path, &missingA);
    const auto b = NearestPlaces(61, -150, 5, indexed.path, &missingB);
    EXPECT_EQ(Lines(b), Lines(a));
    ASSERT_EQ(a.size(), 5u);
    EXPECT_NE(std::find(missingA.begin(), missingA.end(), "AK"), missingA.end());
    EXPECT_EQ(missingB, missingA);
}

}  // namespace ts
