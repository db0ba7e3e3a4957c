#include "output/state_outlines.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>

#include "output/map_layout.h"
#include "records/state_file_format.h"
#include "tests/support/fixtures.h"

namespace ts {

namespace {

StateOutlines Bundled() {
    StateOutlines o;
    std::string why;
    const std::string file = TOWNSCOPE_OUTLINES;
    EXPECT_TRUE(ReadStateOutlines(file.substr(0, file.rfind('/')), o, why)) << why;
    return o;
}

GeoPoint Dms(int latD, int latM, int lonD, int lonM) {
    const uint8_t bytes[6] = {static_cast<uint8_t>(latD), static_cast<uint8_t>(latM), 0,
                              static_cast<uint8_t>(lonD), static_cast<uint8_t>(lonM), 0};
    return PositionDegrees(bytes);
}

}  // namespace

// An outline file that is no regular file, or too large, is refused at once
// with the reason, never waited on nor read to its end: a FIFO with no
// writer, /dev/zero, a directory, a file past the limit.
TEST(StateOutlines, UnreadableFilesRefusedAtOnce) {
    const struct {
        const char* kind;
        const char* reason;
    } cases[] = {
        {"fifo", "not a regular file"},
        {"zero", "not a regular file"},
        {"directory", "not a regular file"},
        {"huge", "larger than 16 MB"},
        {"damaged", "line 1: no state abbreviation"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path + "/" + OutlineFileName;
        const std::string kind = c.kind;
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else if (kind == "zero")
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        else if (kind == "directory")
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else if (kind == "huge")
            ASSERT_EQ(::truncate((dir.Write(OutlineFileName, "AL"), path).c_str(),
                                 static_cast<off_t>(OutlineFileLimit) + 1),
                      0);
        else
            dir.Write(OutlineFileName, "not an outline\n");
        const auto started = std::chrono::steady_clock::now();
        StateOutlines o;
        std::string why;
        EXPECT_FALSE(ReadStateOutlines(dir.path, o, why)) << kind;
        EXPECT_NE(why.find(c.reason), std::string::npos) << kind << ": " << why;
        EXPECT_NE(why.find(path), std::string::npos) << kind << ": " << why;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << kind;
    }
}

// A directory without an outline file (made by tws-build) has the outlines
// built into the program, the same as the bundled file.
TEST(StateOutlines, BuiltInWhereTheDirectoryHasNone) {
    test::TempDir empty;
    StateOutlines o;
    std::string why;
    ASSERT_TRUE(ReadStateOutlines(empty.path, o, why)) << why;
    const StateOutlines bundled = Bundled();
    ASSERT_EQ(o.states.size(), bundled.states.size());
    for (size_t i = 0; i < o.states.size(); ++i) {
        EXPECT_EQ(o.states[i].abbreviation, bundled.states[i].abbreviation);
        EXPECT_EQ(o.states[i].rings.size(), bundled.states[i].rings.size());
    }
    std::ifstream in(TOWNSCOPE_OUTLINES, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(BuiltInOutlineText(), file);
}

// The county outline file beside the state outlines: every state's
// counties read, each state's within its own outline's box (which leaves
// out its smallest islands, as the Kentucky Bend: 0.15 degrees); a directory
// without it has none, and a damaged one leaves them out with the reason.
TEST(StateOutlines, CountyOutlinesBeside) {
    const StateOutlines o = Bundled();
    EXPECT_EQ(o.countiesWhy, "");
    EXPECT_GE(o.counties.size(), 51u);
    size_t rings = 0;
    for (const StateOutline& c : o.counties) {
        rings += c.rings.size();
        const StateOutline* state = OutlineOf(o, c.abbreviation);
        ASSERT_NE(state, nullptr) << c.abbreviation;
        EXPECT_GE(c.box.west, state->box.west - 0.15) << c.abbreviation;
        EXPECT_LE(c.box.east, state->box.east + 0.15) << c.abbreviation;
        EXPECT_GE(c.box.south, state->box.south - 0.15) << c.abbreviation;
        EXPECT_LE(c.box.north, state->box.north + 0.15) << c.abbreviation;
    }
    EXPECT_GT(rings, 3000u);
    test::TempDir dir;
    StateOutlines none;
    std::string why;
    ASSERT_TRUE(ReadStateOutlines(dir.path, none, why)) << why;
    EXPECT_TRUE(none.counties.empty());
    EXPECT_EQ(none.countiesWhy, "");
    dir.Write(CountyOutlineFileName, "IL 1 2\n");
    StateOutlines damaged;
    ASSERT_TRUE(ReadStateOutlines(dir.path, damaged, why)) << why;
    EXPECT_FALSE(damaged.states.empty());
    EXPECT_TRUE(damaged.counties.empty());
    EXPECT_NE(damaged.countiesWhy.find("line 1: a ring"), std::string::npos) << damaged.countiesWhy;
}

// A damaged outline text is refused with its line and what is wrong in it.
TEST(StateOutlines, DamagedTextsRefused) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no outlines"},
        {"# only a comment\n", "no outlines"},
        {"AL 1 2 3 4 5\n", "line 1: a ring"},
        {"AL 1 2 3 4\n", "line 1: a ring"},
        {"AL 1 2 x 4 5 6\n", "line 1: a ring"},
        {"AL 1 2 3 4 5 6 7 8\nCO 1 2 3 4 5 6-\n", "line 2: a ring"},
        {"al 1 2 3 4 5 6\n", "line 1: no state abbreviation"},
        {"ALA 1 2 3 4 5 6\n", "line 1: no state abbreviation"},
        {"AL\n", "line 1: no state abbreviation"},
        {"AL 18001 0 1 1 2 2\n", "line 1: a ring"},
        {"AL 0 9001 1 1 2 2\n", "line 1: a ring"},
    };
    for (const auto& c : cases) {
        StateOutlines o;
        std::string why;
        EXPECT_FALSE(ParseStateOutlines(c.text, o, why)) << c.text;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << " gave: " << why;
    }
}

// Rings of a state gather under it, CRLF lines and comments are taken, and
// Alaska's islands east of 180 degrees come out west of -180.
TEST(StateOutlines, RingsGatheredAndAlaskaKeptWhole) {
    StateOutlines o;
    std::string why;
    ASSERT_TRUE(ParseStateOutlines("# c\r\nAK -15000 6000 -14000 6000 -14000 6500\r\n"
                                   "AK 17300 5200 17400 5200 17400 5300\r\n"
                                   "GU 14470 1340 14480 1340 14480 1350\n",
                                   o, why))
        << why;
    ASSERT_EQ(o.states.size(), 2u);
    const StateOutline* ak = OutlineOf(o, "AK");
    ASSERT_NE(ak, nullptr);
    EXPECT_EQ(ak->rings.size(), 2u);
    EXPECT_DOUBLE_EQ(ak->rings[1][0].lon, 173.0 - 360.0);
    EXPECT_DOUBLE_EQ(ak->box.west, 173.0 - 360.0);
    EXPECT_DOUBLE_EQ(ak->box.east, -140.0);
    // Guam keeps its east longitude.
    EXPECT_DOUBLE_EQ(OutlineOf(o, "GU")->box.west, 144.7);
    EXPECT_EQ(OutlineOf(o, "CO"), nullptr);
}

// Even-odd: inside the outer ring, outside in its hole and beyond it.
TEST(StateOutlines, InsideRingsWithAHole) {
    const std::vector<std::vector<GeoPoint>> rings = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{4, 4}, {6, 4}, {6, 6}, {4, 6}},
    };
    const struct {
        GeoPoint p;
        bool inside;
    } cases[] = {{{1, 1}, true},  {{5, 5}, false}, {{5, 8}, true},
                 {{11, 5}, false}, {{-1, 5}, false}, {{5, -0.5}, false}};
    for (const auto& c : cases) EXPECT_EQ(InsideRings(rings, c.p), c.inside) << c.p.lon << "," << c.p.lat;
}

// The record's bytes in degrees: west negative, beyond 180 west east.
TEST(StateOutlines, PositionDegrees) {
    const uint8_t denver[6] = {39, 44, 24, 104, 59, 6};
    const GeoPoint d = PositionDegrees(denver);
    EXPECT_NEAR(d.lat, 39.74, 1e-3);
    EXPECT_NEAR(d.lon, -104.985, 1e-3);
    const uint8_t wake[6] = {19, 17, 0, 193, 23, 0};  // 166 37' E
    EXPECT_NEAR(PositionDegrees(wake).lon, 360 - (193 + 23 / 60.0), 1e-9);
    // Pago Pago, 14 16' 41" S: the degrees' high bit.
    const uint8_t pago[6] = {static_cast<uint8_t>(14 | SouthLatitudeBit), 16, 41, 170, 42, 0};
    EXPECT_NEAR(PositionDegrees(pago).lat, -(14 + 16 / 60.0 + 41 / 3600.0), 1e-9);
    EXPECT_NEAR(PositionDegrees(pago).lon, -(170 + 42 / 60.0), 1e-9);
}

// The bundled outlines: each town lies in its own state and in no
// neighbour's; every state and DC has an outline.
TEST(StateOutlines, BundledTownsInTheirStates) {
    const StateOutlines o = Bundled();
    const struct {
        const char* state;
        GeoPoint at;
        const char* notIn;
    } towns[] = {
        {"CO", Dms(39, 44, 104, 59), "KS"},  // Denver
        {"KS", Dms(37, 41, 97, 20), "OK"},   // Wichita
        {"UT", Dms(40, 45, 111, 53), "NV"},  // Salt Lake City
        {"MO", Dms(37, 12, 93, 18), "AR"},   // Springfield
        {"TN", Dms(36, 10, 86, 47), "KY"},   // Nashville
        {"OH", Dms(39, 58, 83, 0), "IN"},    // Columbus
        {"AK", Dms(64, 50, 147, 43), "WA"},  // Fairbanks
        {"HI", Dms(19, 26, 155, 14), "AK"},  // Volcano, on the Big Island
        {"AK", Dms(52, 50, 186, 50), "HI"},  // Attu, 173 10' E
    };
    for (const auto& t : towns) {
        const StateOutline* own = OutlineOf(o, t.state);
        const StateOutline* other = OutlineOf(o, t.notIn);
        ASSERT_TRUE(own && other) << t.state;
        GeoPoint p = t.at;
        if (std::string(t.state) == "AK" && p.lon > 0)
            p.lon -= 360;
        EXPECT_TRUE(InsideRings(own->rings, p)) << t.state << " " << p.lat << "," << p.lon;
        EXPECT_FALSE(InsideRings(other->rings, p)) << t.notIn << " " << p.lat << "," << p.lon;
    }
    for (const char* s : {"AL", "WY", "DC", "RI", "DE", "PR", "VI", "GU", "MP", "AS"})
        EXPECT_NE(OutlineOf(o, s), nullptr) << s;
}

// The whole map: the lower 48 with Alaska and Hawaii always, a territory's
// inset only with a place there; few states of one region zoomed, many or
// mixed not.
TEST(MapLayout, FramesAndZoom) {
    const StateOutlines o = Bundled();
    const struct {
        std::vector<std::string> states;
        bool zoomed;
        size_t frames;
    } cases[] = {
        {{}, false, 3},
        {{"CO"}, true, 1},
        {{"CO", "NM", "UT", "AZ", "WY", "KS"}, true, 1},
        {{"CO", "NM", "UT", "AZ", "WY", "KS", "NE"}, false, 3},
        {{"CO", "AK"}, false, 3},
        {{"AK"}, true, 1},
        {{"CO", "PR"}, false, 4},
        {{"CO", "PR", "GU", "AS"}, false, 6},
    };
    for (const auto& c : cases) {
        const MapLayout l = LayOutMap(o, c.states, {}, 80, 46);
        EXPECT_EQ(l.zoomed, c.zoomed) << c.states.size();
        EXPECT_EQ(l.frames.size(), c.frames) << c.states.size();
    }
}

// Places project into their own region's frame: Alaska's far islands, the
// east longitudes of Guam, the southern latitudes of American Samoa; a far
// island outside its frame is not drawn.
TEST(MapLayout, PlacesInTheirFrames) {
    const StateOutlines o = Bundled();
    const std::vector<MapPoint> points = {
        {"AK", {173.2, 52.8}},     // Attu
        {"GU", {144.75, 13.45}},   // Hagatna
        {"AS", {-170.7, -14.28}},  // Pago Pago
        {"CO", {-104.98, 39.74}},  // Denver
        {"HI", {166.6, 19.3}},     // Wake Island, listed under Hawaii
    };
    const MapLayout l = LayOutMap(o, {"AK", "GU", "AS", "CO", "HI"}, points, 80, 46);
    ASSERT_FALSE(l.zoomed);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        double x, y;
        ASSERT_TRUE(ProjectPlace(l, points[i], x, y)) << points[i].state;
        const MapFrame& f = l.frames[static_cast<size_t>(FrameOf(l, points[i].state))];
        EXPECT_EQ(f.region, RegionOf(points[i].state));
        EXPECT_GE(x, f.left);
        EXPECT_LT(x, f.left + f.width);
        EXPECT_GE(y, f.top);
        EXPECT_LT(y, f.top + f.height);
    }
    double x, y;
    EXPECT_FALSE(ProjectPlace(l, points.back(), x, y));
}

}  // namespace ts
