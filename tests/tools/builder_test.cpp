/*
 * Runs the builder as a separate process on small written inputs and on the bundled sample, then
 * checks its state files in two ways: raw header bytes, and lines found by the search code. Each
 * test builds into its own TempDir, so the builder must have succeeded before a search or a byte
 * check means anything. The search lines have fixed columns, which the tests cut by offset.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/text.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tools/gnis_reader.h"
#include "tools/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

// The byte order mark stands in a literal of its own because a hex escape takes every hex digit
// that follows, and the f of feature_id is one.
const char* const DomesticHeader =
    "\xEF\xBB\xBF"
    "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|"
    "map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|prim_long_dms|"
    "prim_lat_dec|prim_long_dec|source_lat_dms|source_long_dms|source_lat_dec|source_long_dec\r\n";

// Fills the 21 columns of DomesticHeader: 7 up to the county number, 6 empty ones, the 4 primary
// coordinates and 4 empty source ones. A change to the header's columns needs the same change
// here.
std::string DomesticRow(const std::string& name, const std::string& cls, const std::string& state,
                        const std::string& county, const std::string& latDms,
                        const std::string& lonDms, const std::string& latDec = "",
                        const std::string& lonDec = "") {
    return "1|" + name + "|" + cls + "|" + state + "||" + county + "|001|||||||" + latDms + "|" +
           lonDms + "|" + latDec + "|" + lonDec + "||||\r\n";
}

// Gives the status from std::system, which the tests only compare with 0, the value for a clean
// exit.
int RunBuilder(const std::string& args) {
    return std::system((std::string(TWS_BUILD) + " " + args + " >/dev/null 2>&1").c_str());
}

std::vector<std::string> SearchAll(const std::string& dir, const std::string& abbr,
                                   const std::string& name, int type, const std::string& key) {
    return test::SearchLines(dir, {abbr, name}, type, key);
}

}  // namespace

// The builder over a DomesticNames fixture: BOM and CRLF, a non-ASCII name, an east
// longitude, rows to skip, a long name; read back with the program's own reader.
TEST(TwsBuild, DomesticNamesLayout) {
    TempDir dir;
    std::string text = DomesticHeader;
    text +=
        DomesticRow("Zeta", "Populated Place", "Alaska", "Kenai Peninsula", "600000N", "1510000W");
    text +=
        DomesticRow("Adak", "Populated Place", "Alaska", "Aleutians West", "515226N", "1763802W");
    // With both DMS fields empty, only the decimals give a position, and the positive longitude
    // means east.
    text += DomesticRow("Attu Station", "Populated Place", "Alaska", "Aleutians West", "", "",
                        "52.9", "173.2");
    text += DomesticRow("Mount Doom", "Summit", "Alaska", "Kenai Peninsula", "600000N", "1510000W");
    text += DomesticRow("Nowhere", "Populated Place", "Alaska", "Kenai Peninsula", "Unknown",
                        "Unknown", "0", "0");
    text += DomesticRow("Capital", "Populated Place", "District of Columbia", "Washington",
                        "385344N", "0770211W");
    text += DomesticRow(
        "Do\xC3\xB1"
        "a \xC5\x81ugo\xC2\xA0Town",
        "Populated Place", "Alaska", "Kenai Peninsula", "600100N", "1510100W");
    text += DomesticRow(std::string(40, 'L'), "Populated Place", "Alaska", "Kenai Peninsula",
                        "600200N", "1510200W");
    text += "broken|row\r\n";
    dir.Write("in.txt", text);
    ASSERT_EQ(RunBuilder("-o " + dir.path + "/out " + dir.path + "/in.txt"), 0);
    const std::string bytes = dir.Read("out/TWS.AK");
    // The limits read below reach up to byte 9, so a shorter file must stop the test here.
    ASSERT_GE(bytes.size(), 10u);
    // Several rows share Kenai Peninsula, which counts once beside Aleutians West.
    EXPECT_EQ(bytes[0], 2) << "two counties";
    EXPECT_FALSE(dir.Exists("out/TWS.DC"));

    const auto lines = SearchAll(dir.path + "/out", "AK", "Alaska", 3, "A");
    std::vector<std::string> names;
    // Two letters of state and a space come first, then the name in 31 columns, the county from 34
    // and the coordinates from 64.
    for (const auto& l : lines) names.push_back(l.substr(3, 31));
    // In name order; the long L name has no A. The accented name keeps its n
    // with tilde (code page 437 has it) and loses the stroke of its L.
    ASSERT_EQ(names, (std::vector<std::string>{PadTo("Adak", 31), PadTo("Attu Station", 31),
                                               PadTo("Do\xA4"
                                                     "a Lugo Town",
                                                     31),
                                               PadTo("Zeta", 31)}));
    // 52.9 is 52 degrees 54 minutes; 173.2 east becomes 360 - 173.2 = 186.8 west, or 186 degrees
    // 48 minutes.
    EXPECT_EQ(lines[1].substr(64), "525400N 1864800W") << "east of 180 stored as west beyond 180";
    EXPECT_EQ(lines[0].substr(34, 14), "Aleutians West");
    // The 40-letter name is found by a key of 31 letters, the width of the name column.
    EXPECT_EQ(SearchAll(dir.path + "/out", "AK", "Alaska", 1, std::string(31, 'L')).size(), 1u);
    EXPECT_EQ(SearchAll(dir.path + "/out", "AK", "Alaska", 6, "KENAI PENINSULA").size(), 1u);
    // Limits: the rounded extremes.
    auto word = [&](int off) {
        // Low byte first. The casts stop sign extension where char is signed: 186 * 60 + 48 =
        // 11208 is 0x2BC8, and a negative 0xC8 would overwrite the high byte with ones.
        return static_cast<int16_t>((unsigned char)bytes[off] |
                                    ((unsigned char)bytes[off + 1] << 8));
    };
    // In whole minutes, the highest latitude comes from the long L name at 60 degrees 2 minutes.
    EXPECT_EQ(word(2), 60 * 60 + 2);
    // Adak's 51 degrees 52 minutes 26 seconds is the lowest latitude; 26 seconds round down.
    EXPECT_EQ(word(4), 51 * 60 + 52);
    // The longitudes run from Zeta's 151 degrees to the 186 degrees 48 minutes of Attu Station.
    EXPECT_EQ(word(6), 151 * 60);
    EXPECT_EQ(word(8), 186 * 60 + 48);
}

// The older NationalFile layout, a class chosen by name, a header without the columns.
TEST(TwsBuild, NationalFileLayoutAndErrors) {
    TempDir dir;
    dir.Write("nf.txt",
              "FEATURE_ID|FEATURE_NAME|FEATURE_CLASS|STATE_ALPHA|STATE_NUMERIC|COUNTY_NAME|COUNTY_"
              "NUMERIC|"
              "PRIMARY_LAT_DMS|PRIM_LONG_DMS|PRIM_LAT_DEC|PRIM_LONG_DEC\n"
              "1|Bald Knob|Summit|AR|05|White|145|351836N|0914025W|35.31|-91.67\n"
              "2|Searcy|Populated Place|AR|05|White|145|351502N|0914410W|35.25|-91.73\n");
    // The class is given in lower case while the rows spell it Summit, so the match must ignore
    // case.
    ASSERT_EQ(RunBuilder("-o " + dir.path + " --class summit " + dir.path + "/nf.txt"), 0);
    const auto lines = SearchAll(dir.path, "AR", "Arkansas", 3, "B");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 12), "AR Bald Knob");
    dir.Write("bad.txt", "id|name\n1|x\n");
    // An input without the needed columns and one that does not exist must both end in a nonzero
    // status.
    EXPECT_NE(RunBuilder("-o " + dir.path + "/b " + dir.path + "/bad.txt"), 0);
    EXPECT_NE(RunBuilder(dir.path + "/does-not-exist.txt"), 0);
}

// The whole bundled sample: a file for each of the 50 states, read back completely.
TEST(TwsBuild, BundledSampleBuildsEveryState) {
    TempDir dir;
    ASSERT_EQ(RunBuilder("-o " + dir.path + " " + TOWNSCOPE_SAMPLE), 0);
    Tables t;
    LoadTables(t);
    int64_t all = 0;
    for (int s = 1; s <= StateCount; ++s) {
        // Query, engine state and sink are new for each state, so nothing carries over and
        // sink.lines holds one state's places.
        SearchQuery q;
        q.SearchType = 5;
        q.SearchKey = "X";
        PrepareQuery(q);
        // Set after PrepareQuery, so the search gets exactly these bounds. They are meant to take
        // in every place: in minutes, even 360 degrees is only 21600, well inside 32000.
        q.Box = {-32000, 32000, -32000, 32000};
        q.Center = {0, 0};
        q.RadiusSquared = 2000000000;
        EngineState e;
        CollectSink sink;
        SearchStateFile(q, {t.StateAbbreviation[s], StateName(t, s)}, dir.path, e, sink);
        all += static_cast<int64_t>(sink.lines.size());
    }
    EXPECT_EQ(all, 29693) << "every place of the sample is read back";
}

}  // namespace ts
