/*
 * Checks which six-byte positions count as valid, that encoding and decoding agree, and that
 * records with invalid positions stay out of search results. One table of byte rows feeds both the
 * direct range check and the search test, which writes every row as a place into a temporary state
 * file. A row added to the table therefore changes both tests, and the expected search count
 * follows from the table.
 */
#include "records/position.h"

#include <gtest/gtest.h>

#include "search/every_place.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

namespace {

struct PositionCase {
    // Degrees, minutes and seconds of latitude, then the same of longitude. The top bit of the
    // first byte marks south: 142 is 128 + 14, so 14 degrees south.
    uint8_t bytes[6];
    bool inRange;
    const char* what;
};

const PositionCase PositionCases[] = {
    {{40, 27, 41, 76, 24, 41}, true, "a place in Pennsylvania"},
    {{142, 16, 41, 170, 42, 6}, true, "American Samoa, south"},
    {{13, 28, 32, 215, 15, 4}, true, "Guam, east stored as west"},
    {{90, 0, 0, 0, 0, 0}, true, "the pole"},
    {{40, 0, 0, 255, 59, 59}, true, "the farthest west a byte holds"},
    {{0xFF, 0, 30, 76, 24, 41}, false, "latitude degrees 0xFF (127 south)"},
    {{91, 0, 0, 76, 24, 41}, false, "latitude 91"},
    {{90, 0, 1, 76, 24, 41}, false, "past the pole by a second"},
    {{40, 250, 0, 76, 24, 41}, false, "latitude minutes 250"},
    {{40, 27, 60, 76, 24, 41}, false, "latitude seconds 60"},
    {{40, 27, 41, 76, 60, 41}, false, "longitude minutes 60"},
    {{40, 27, 41, 76, 24, 0xFF}, false, "longitude seconds 0xFF"},
};

}  // namespace

TEST(Position, BytesOutOfRangeAreNoPosition) {
    for (const PositionCase& c : PositionCases) EXPECT_EQ(PositionInRange(c.bytes), c.inRange) << c.what;
}

// The encoder writes what the decoder reads, and never bytes out of range.
TEST(Position, EncodedAsDecoded) {
    const struct {
        long latitude, longitude;
        bool south;
        // Signed degrees, south and west negative. Longitude is stored westward up to 255 degrees,
        // so 215:15:04 west is 215.25111, which decodes to 360 - 215.25111 = 144.74889 east.
        double lat, lon;
    } cases[] = {{40 * 3600 + 27 * 60 + 41, 76 * 3600 + 24 * 60 + 41, false, 40.46138889, -76.41138889},
                 {14 * 3600 + 16 * 60 + 41, 170 * 3600 + 42 * 60 + 6, true, -14.27805556, -170.70166667},
                 {13 * 3600 + 28 * 60 + 32, 215 * 3600 + 15 * 60 + 4, false, 13.47555556, 144.74888889}};
    for (const auto& c : cases) {
        uint8_t b[6];
        ASSERT_TRUE(EncodeLatitude(c.latitude, c.south, b));
        ASSERT_TRUE(EncodeLongitude(c.longitude, b + 3));
        EXPECT_TRUE(PositionInRange(b));
        const DecodedPosition p = DecodePosition(b);
        // One second of arc is about 0.00028 degrees, so this tolerance absorbs the rounding of
        // the expected values yet catches an error of a single second.
        EXPECT_NEAR(p.Latitude, c.lat, 1e-7);
        EXPECT_NEAR(p.Longitude, c.lon, 1e-7);
        EXPECT_EQ(p.South, c.south);
    }
    uint8_t b[6];
    EXPECT_FALSE(EncodeLatitude(90 * 3600 + 1, false, b));
    EXPECT_FALSE(EncodeLatitude(-1, false, b));
    // The degrees must fit one byte, so 256 degrees is the first whole degree refused.
    EXPECT_FALSE(EncodeLongitude(256L * 3600, b));
}

// A record whose position bytes are out of range is damaged: no search
// shows it (by name, in part, near a point, or in a pass over every place),
// and the records around it are shown as ever.
TEST(Position, RecordsOutOfRangeAreShownByNoSearch) {
    test::TempDir dir;
    std::vector<test::TestPlace> places;
    for (const PositionCase& c : PositionCases) {
        test::TestPlace p{std::string("Acres ") + (c.inRange ? "Good" : "Bad")};
        p.county = 1;
        // The raw bytes bypass the encoders, which refuse out-of-range totals, so the damaged rows
        // do reach the file.
        std::copy(c.bytes, c.bytes + 6, p.position);
        places.push_back(p);
    }
    std::sort(places.begin(), places.end(),
              [](const test::TestPlace& a, const test::TestPlace& b) { return a.name < b.name; });
    dir.Write("TWS.PA", test::StateFile({"Adams"}, places, 5400, 0, 0, 15000));
    const StateRef pennsylvania{"PA", "Pennsylvania"};
    size_t good = 0;
    for (const PositionCase& c : PositionCases) good += c.inRange;
    const struct {
        int type;
        const char* key;
    } searches[] = {{CityExact, "ACRES GOOD"}, {CityExact, "ACRES BAD"}, {CityPartial, "ACRES"}};
    for (const auto& s : searches) {
        SearchQuery q;
        q.SearchType = s.type;
        q.SearchKey = s.key;
        PrepareQuery(q);
        // A fresh engine and sink for each search keep one search's records out of the next one's
        // count.
        EngineState engine;
        test::CollectSink sink;
        SearchStateFile(q, pennsylvania, dir.path, engine, sink);
        // Every name begins with Acres, so the partial search would give all twelve places if
        // positions were not checked; five are expected.
        EXPECT_EQ(sink.records.size(), std::string(s.key) == "ACRES BAD" ? 0u : good) << s.key;
        for (const StoredMatch& m : sink.records) EXPECT_TRUE(PositionInRange(m.Position)) << s.key;
    }
    EngineState engine;
    test::CollectSink every;
    ForEachPlace(pennsylvania, dir.path, engine, every);
    EXPECT_EQ(every.records.size(), good);
    for (const StoredMatch& m : every.records) EXPECT_EQ(m.Name, "Acres Good");
}

}  // namespace ts
