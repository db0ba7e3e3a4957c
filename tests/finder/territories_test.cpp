// DC and the five inhabited territories: the builder, the stored positions
// south of the equator and east of 180, and every search of the finder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "search/coordinates.h"
#include "search/every_place.h"
#include "search/match_record.h"
#include "search/offered_states.h"
#include "records/state_file_format.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"
#include "tests/support/sample_data.h"
#include "output/finder_formats.h"
#include "finder/nearest.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

struct Result {
    std::string out, err;
    int status = 0;
};

Result RunProgram(const std::string& program, const std::string& args) {
    TempDir tmp;
    const std::string cmd = program + " " + args + " >" + tmp.path + "/out 2>" + tmp.path + "/err";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

Result Find(const std::string& dir, const std::string& args) {
    return RunProgram(TWS_FIND, "-d " + dir + " " + args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The state abbreviations that begin the lines of a CSV, in order met.
std::vector<std::string> CsvStates(const std::string& csv) {
    std::vector<std::string> states;
    const auto lines = Lines(csv);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string s = lines[i].substr(0, 2);
        if (states.empty() || states.back() != s)
            states.push_back(s);
    }
    return states;
}

// Every place of one state's file, as the every-place pass reads it.
std::vector<StoredMatch> EveryPlaceOf(const std::string& dir, int state) {
    CollectSink sink;
    EngineState engine;
    const StateRef ref{StateAbbreviations[state], StateShortNames[state]};
    ForEachPlace(ref, dir, engine, sink);
    return sink.records;
}

const char* const DomesticHeader =
    "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|"
    "map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|prim_long_dms|"
    "prim_lat_dec|prim_long_dec|source_lat_dms|source_long_dms|source_lat_dec|source_long_dec\r\n";

std::string DomesticRow(const std::string& id, const std::string& name, const std::string& state,
                        const std::string& county, const std::string& latDms,
                        const std::string& lonDms, const std::string& latDec,
                        const std::string& lonDec) {
    return id + "|" + name + "|Populated Place|" + state + "||" + county + "|||||||" + "|" +
           latDms + "|" + lonDms + "|" + latDec + "|" + lonDec + "||||\r\n";
}

// A place line from code page 437 names.
std::string Padded(const std::string& abbr, const std::string& name, const std::string& county,
                   const std::string& position) {
    return abbr + " " + PadTo(name, 31) + PadTo(county, 30) + position;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The stored form of a southern latitude: the degrees' high bit, an S on the
// line, negative minutes for the distance test, and the county count's mark
// that a reader of signed counts takes for a damaged file.
TEST(SouthernPositions, StoredFormAndItsReadings) {
    const struct {
        uint8_t bytes[6];
        const char* line;  // the line's 16 characters
        int latitudeMinutes;
    } cases[] = {
        {{142, 16, 41, 170, 42, 9}, "141641S 1704209W", -(14 * 60 + 17)},
        {{14, 16, 41, 170, 42, 9}, "141641N 1704209W", 14 * 60 + 17},
        {{128, 0, 40, 10, 0, 0}, "000040S 0100000W", -1},
        {{128, 0, 30, 10, 0, 0}, "000030S 0100000W", 0},
        {{13, 28, 32, 215, 15, 4}, "132832N 2151504W", 13 * 60 + 29},
        {{218, 0, 0, 0, 0, 0}, "900000S 0000000W", -90 * 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCoordinates(c.bytes), c.line);
        EXPECT_EQ(LatitudeMinutes(c.bytes), c.latitudeMinutes) << c.line;
        EXPECT_NEAR(DecodePosition(c.bytes).Latitude,
                    DecimalOfDdmmss(std::string(c.line).substr(0, 7), true), 1e-9)
            << c.line;
    }
    const struct {
        uint16_t word;
        int count;
    } counts[] = {{4, 4}, {0x8004, 4}, {0x80FF, 255}, {0x8100, -1}, {0xFFFF, -1}, {0x8000, 0}};
    for (const auto& c : counts) EXPECT_EQ(CountyCountOf(c.word), c.count) << c.word;
    EXPECT_LT(static_cast<int16_t>(0x8004), 0) << "a signed reader finds a damaged count";
}

// South of the equator the distance test is the north's mirrored: the same
// places within the radius of the mirrored centre, and the box mirrored.
TEST(SouthernPositions, DistanceMirrorsTheNorth) {
    const struct {
        uint8_t place[6];        // north, as stored
        const char* centre;      // north, ddmmss dddmmss
        int radius;
    } cases[] = {
        {{14, 16, 57, 170, 41, 24}, "141641 1704209", 2},
        {{14, 16, 57, 170, 41, 24}, "141641 1704209", 3},
        {{14, 19, 22, 170, 44, 2}, "141641 1704209", 3},
        {{14, 19, 22, 170, 44, 2}, "141641 1704209", 4},
        {{40, 45, 0, 105, 20, 0}, "403000 1050000", 20},
        {{40, 45, 0, 105, 20, 0}, "403000 1050000", 19},
        {{0, 5, 0, 90, 0, 0}, "000500 0900000", 12},
        {{0, 0, 40, 90, 0, 0}, "001000 0901000", 12},
        {{60, 0, 0, 150, 30, 0}, "600000 1500000", 16},
        {{60, 0, 0, 150, 30, 0}, "600000 1500000", 14},
    };
    for (const auto& c : cases) {
        const std::string centre(c.centre);
        SearchCenter north, south;
        SearchBox northBox, southBox;
        SetSearchCenter(centre.substr(0, 6) + "N " + centre.substr(7) + "W", c.radius, north,
                        northBox);
        SetSearchCenter(centre.substr(0, 6) + "S " + centre.substr(7) + "W", c.radius, south,
                        southBox);
        EXPECT_EQ(south.latitude, -north.latitude) << c.centre;
        EXPECT_EQ(southBox.south, -northBox.north) << c.centre;
        EXPECT_EQ(southBox.north, -northBox.south) << c.centre;
        EXPECT_EQ(southBox.east, northBox.east) << c.centre;
        EXPECT_EQ(southBox.west, northBox.west) << c.centre;
        uint8_t mirrored[6];
        std::copy(c.place, c.place + 6, mirrored);
        mirrored[0] |= SouthLatitudeBit;
        const int r2 = c.radius * c.radius;
        EXPECT_EQ(WithinRadius(c.place, north, northBox, r2),
                  WithinRadius(mirrored, south, southBox, r2))
            << c.centre << " " << c.radius;
        // The mirrored place is never within reach of the other hemisphere's centre.
        if (north.latitude > 60 * c.radius / 50) {
            EXPECT_FALSE(WithinRadius(mirrored, north, northBox, r2)) << c.centre;
        }
    }
    // Fagatogo lies within 1 mile of Pago Pago, Malaeimi beyond 3.
    SearchCenter pago;
    SearchBox box;
    SetSearchCenter("141641S 1704209W", 3, pago, box);
    const uint8_t fagatogo[6] = {142, 16, 57, 170, 41, 24}, malaeimi[6] = {142, 19, 22, 170, 44, 2};
    EXPECT_TRUE(WithinRadius(fagatogo, pago, box, 1));
    EXPECT_FALSE(WithinRadius(malaeimi, pago, box, 9));
    EXPECT_TRUE(WithinRadius(malaeimi, pago, box, 16));
}

// The shared file builds the six, each with its side files, and the summary
// counts them; American Samoa's file carries both southern marks.
TEST(Territories, BuiltFromTheSharedFile) {
    TempDir dir;
    const Result r = RunProgram(TWS_BUILD, "-o " + dir.path + " " + TOWNSCOPE_TERRITORIES);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("6 state files written to " + dir.path + " (6 of DC and the territories)"),
              std::string::npos)
        << r.out;
    const struct {
        const char* abbr;
        size_t places;
        bool southern;
    } cases[] = {{"DC", 7, false},  {"AS", 22, true},   {"GU", 22, false},
                 {"MP", 2, false},  {"PR", 226, false}, {"VI", 4, false}};
    for (const auto& c : cases) {
        const std::string bytes = dir.Read(std::string("TWS.") + c.abbr);
        ASSERT_GE(bytes.size(), 10u) << c.abbr;
        EXPECT_TRUE(dir.Exists(std::string("TWS.") + c.abbr + ".idx")) << c.abbr;
        EXPECT_TRUE(dir.Exists(std::string("TWS.") + c.abbr + ".ids")) << c.abbr;
        EXPECT_EQ((static_cast<uint8_t>(bytes[1]) & 0x80) != 0, c.southern) << c.abbr;
        const int state = StateIndexOf(c.abbr);
        EXPECT_TRUE(IsTerritory(state)) << c.abbr;
        EXPECT_EQ(EveryPlaceOf(dir.path, state).size(), c.places) << c.abbr;
    }
    EXPECT_FALSE(dir.Exists("TWS.AL"));
    // Every place of American Samoa lies south, Guam's and the Marianas' east of 180.
    for (const StoredMatch& m : EveryPlaceOf(dir.path, StateIndexOf("AS")))
        EXPECT_EQ(FormatCoordinates(m.Position)[6], 'S') << m.Name;
    for (const char* east : {"GU", "MP"})
        for (const StoredMatch& m : EveryPlaceOf(dir.path, StateIndexOf(east)))
            EXPECT_GT(m.Position[3], 180) << m.Name;
}

// GNIS rows of the six build the same files, by name or by postal code, in
// ddmmss or in decimal degrees; rows of places outside the table are skipped.
TEST(Territories, BuiltFromGnisRowsAlike) {
    TempDir dir;
    std::string domestic = DomesticHeader;
    domestic += DomesticRow("1", "Pago Pago", "American Samoa", "Eastern District", "141641S",
                            "1704209W", "-14.27806", "-170.7025");
    domestic += DomesticRow("2", "Fagatogo", "American Samoa", "Eastern District", "", "",
                            "-14.2825", "-170.69");
    domestic += DomesticRow("3", "Hag\xC3\xA5t\xC3\xB1" "a", "Guam", "Guam", "132832N", "1444456E",
                            "", "");
    domestic += DomesticRow("4", "Charlotte Amalie", "U.S. Virgin Islands", "St. Thomas Island",
                            "182031N", "0645551W", "", "");
    domestic += DomesticRow("5", "Kolonia", "Federated States of Micronesia", "Pohnpei",
                            "065750N", "1581230E", "", "");
    dir.Write("domestic.txt", domestic);
    dir.Write("national.txt",
              "FEATURE_ID|FEATURE_NAME|FEATURE_CLASS|STATE_ALPHA|STATE_NUMERIC|COUNTY_NAME|"
              "COUNTY_NUMERIC|PRIMARY_LAT_DMS|PRIM_LONG_DMS|PRIM_LAT_DEC|PRIM_LONG_DEC\n"
              "6|Washington|Populated Place|DC|11|District of Columbia|001|385342N|0770211W||\n"
              "7|Ponce|Populated Place|PR|72|Ponce|113|180041N|0663650W||\n"
              "8|Saipan|Populated Place|MP|69|Saipan Municipality|110|151244N|1454516E||\n");
    const Result r = RunProgram(TWS_BUILD, "-o " + dir.path + "/out " + dir.path + "/domestic.txt " +
                                        dir.path + "/national.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("not a state, DC or territory 1,"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.Exists("out/TWS.FM"));
    const std::string out = dir.path + "/out";
    const struct {
        const char* abbr;
        std::vector<std::string> lines;
    } cases[] = {
        {"AS",
         {Padded("AS", "Fagatogo", "Eastern District", "141657S 1704124W"),
          Padded("AS", "Pago Pago", "Eastern District", "141641S 1704209W")}},
        {"GU", {Padded("GU", "Hag\x86t\xA4" "a", "Guam", "132832N 2151504W")}},
        {"VI", {Padded("VI", "Charlotte Amalie", "St. Thomas Island", "182031N 0645551W")}},
        {"DC", {Padded("DC", "Washington", "District of Columbia", "385342N 0770211W")}},
        {"PR", {Padded("PR", "Ponce", "Ponce", "180041N 0663650W")}},
        {"MP", {Padded("MP", "Saipan", "Saipan Municipality", "151244N 2141444W")}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        for (const StoredMatch& m : EveryPlaceOf(out, StateIndexOf(c.abbr)))
            lines.push_back(MatchLine(View(m)));
        EXPECT_EQ(lines, c.lines) << c.abbr;
    }
    // The same place from the shared file has the same record.
    TempDir shared;
    ASSERT_EQ(RunProgram(TWS_BUILD, "-o " + shared.path + " " + TOWNSCOPE_TERRITORIES).status, 0);
    bool seen = false;
    for (const StoredMatch& m : EveryPlaceOf(shared.path, StateIndexOf("AS")))
        if (m.Name == "Pago Pago") {
            seen = true;
            EXPECT_EQ(FormatCoordinates(m.Position), "141641S 1704209W");
            EXPECT_EQ(m.Position[0], 128 + 14);
        }
    EXPECT_TRUE(seen);
}

// Files of the 50 states are byte for byte those of a build without the
// six: the state files and their side files.
TEST(Territories, FiftyStateFilesKeepTheirBytes) {
    const std::string fifty = test::SampleDir(), all = test::SampleWithTerritoriesDir();
    for (int s = 1; s <= StateCount; ++s)
        for (const char* suffix : {"", ".idx", ".ids"}) {
            const std::string name = std::string("/TWS.") + StateAbbreviations[s] + suffix;
            const std::string a = test::WithoutStamp(name, FileBytes(fifty + name));
            const std::string b = test::WithoutStamp(name, FileBytes(all + name));
            ASSERT_FALSE(a.empty()) << name;
            EXPECT_TRUE(a == b) << name;
        }
    for (int s = StateCount + 1; s <= StateTableSize; ++s) {
        EXPECT_FALSE(StateOffered(fifty, s)) << StateAbbreviations[s];
        EXPECT_TRUE(StateOffered(all, s)) << StateAbbreviations[s];
    }
}

// Each search type finds them, with their own positions, chosen with -s.
TEST(Territories, EverySearchTypeFindsThem) {
    const std::string dir = test::SampleWithTerritoriesDir();
    const struct {
        const char* args;
        std::vector<std::string> lines;
    } cases[] = {
        {"-s as city 'pago pago'",
         {Padded("AS", "Pago Pago", "Eastern District", "141641S 1704209W")}},
        {"-s dc city washington",
         {Padded("DC", "Washington", "District of Columbia", "385342N 0770211W")}},
        {"-s gu city-sounds tamunin",
         {Padded("GU", "Tamuning", "Guam", "132915N 2151307W"),
          Padded("GU", "Tamuning-Tumon-Harmon Village", "Guam", "132916N 2151307W")}},
        {"-s pr city-partial 'mayag'",
         {Padded("PR", "Mayag\x81" "ez", "Mayag\x81" "ez", "181204N 0670823W")}},
        {"-s vi county-cities 'St. Thomas Island'",
         {Padded("VI", "Charlotte Amalie", "St. Thomas Island", "182031N 0645551W")}},
        {"-s mp county 'saipan municipality'", {"N. Mariana Is.   Saipan Municipality"}},
        {"-s as county-sounds 'manua district'", {"American Samoa   Manu'a District"}},
        {"-s dc,vi county-partial 'st'",
         {"Washington DC    District of Columbia", "Virgin Islands   St. Croix Island",
          "Virgin Islands   St. John Island", "Virgin Islands   St. Thomas Island"}},
    };
    for (const auto& c : cases) {
        const Result r = Find(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        std::vector<std::string> want;
        for (const std::string& l : c.lines) want.push_back(Utf8FromCp437(l));
        EXPECT_EQ(Lines(r.out), want) << c.args;
    }
    // Over all states Washington DC comes after the 50, as the table runs.
    const auto all = Lines(Find(dir, "city washington").out);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), Padded("DC", "Washington", "District of Columbia", "385342N 0770211W"));
}

// Every format shows the southern and the eastern positions as decimals of
// their own sign, and the line's texts as the lines print them.
TEST(Territories, EveryFormatShowsThePositionsRight) {
    const std::string dir = test::SampleWithTerritoriesDir();
    const Result csv = Find(dir, "--format csv -s as,gu city-partial 'pago pago'");
    EXPECT_NE(csv.out.find(
                  "AS,Pago Pago,Eastern District,141641S,1704209W,-14.27806,-170.70250,900014,"),
              std::string::npos)
        << csv.out;
    const Result json = Find(dir, "--format json -s gu city 'Hagåtña'");
    EXPECT_NE(json.out.find("\"lat_dms\": \"132832N\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"latitude\": 13.47556"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"longitude\": 144.74889"), std::string::npos) << json.out;
    const Result geo = Find(dir, "--format geojson -s as city 'pago pago'");
    const auto at = geo.out.find("\"coordinates\": [");
    ASSERT_NE(at, std::string::npos) << geo.out;
    EXPECT_NE(geo.out.find("-170.7025,", at), std::string::npos) << geo.out;
    EXPECT_NE(geo.out.find("-14.27806", at), std::string::npos) << geo.out;
    // Distances and bearings from a southern centre.
    const Result near = Find(dir, "--format csv --sort distance -s as near-place 'Pago Pago' 2");
    const auto lines = Lines(near.out);
    ASSERT_GE(lines.size(), 4u) << near.out << near.err;
    EXPECT_EQ(lines[1].substr(0, 13), "AS,Pago Pago,");
    EXPECT_NE(lines[2].find("AS,Fagatogo,Eastern District,141657S,1704124W,-14.28250,-170.69000"),
              std::string::npos);
    EXPECT_NE(lines[2].find(",0.9,110,ESE"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("AS,Utulei,"), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(",1.4,115,ESE"), std::string::npos) << lines[3];
}

// near and nearest around Pago Pago and Hagåtña give their own neighbours,
// never the places of the mirrored latitude.
TEST(Territories, NearAndNearestGiveTheirOwnNeighbours) {
    const std::string dir = test::SampleWithTerritoriesDir();
    const struct {
        const char* args;
        std::vector<std::string> first;  // the names the lines begin with
    } cases[] = {
        {"nearest -14.27806 -170.7025 3", {"Pago Pago", "Fagatogo", "Utulei"}},
        {"nearest 141641S 1704209W 3", {"Pago Pago", "Fagatogo", "Utulei"}},
        {"nearest 13.47556 144.74889 2", {"Hag\xC3\xA5t\xC3\xB1" "a", "Guam Government House"}},
        {"--sort distance near 141641S 1704209W 2", {"Pago Pago", "Fagatogo", "Utulei"}},
        {"--sort distance near -14.27806 -170.7025 2", {"Pago Pago", "Fagatogo", "Utulei"}},
        {"--sort distance -s gu near-place 'Hagåtña' 2",
         {"Hag\xC3\xA5t\xC3\xB1" "a", "Guam Government House", "Hag\xC3\xA5t\xC3\xB1" "a Village"}},
    };
    for (const auto& c : cases) {
        const Result r = Find(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        const auto lines = Lines(r.out);
        ASSERT_GE(lines.size(), c.first.size()) << c.args << "\n" << r.out;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(TrimBlanks(lines[i].substr(3, lines[i].find("  ", 3) - 3)), c.first[i])
                << c.args << "\n" << r.out;
        const std::string own = c.first[0] == "Pago Pago" ? "AS " : "GU ";
        for (const std::string& l : lines) EXPECT_EQ(l.substr(0, 3), own) << c.args;
    }
    // The mirrored point north of the equator is nowhere near American Samoa.
    const Result north = Find(dir, "nearest 14.27806 -170.7025 3");
    EXPECT_EQ(north.out.find("AS "), std::string::npos) << north.out;
    EXPECT_EQ(Find(dir, "near 141641 1704209 20").out.find("AS "), std::string::npos);
}

// The groups take the six where their files are, as history has them; data
// of the 50 alone searches and reports as it always did.
TEST(Territories, GroupsTakeThemWhereTheirFilesAre) {
    const std::string all = test::SampleWithTerritoriesDir(), fifty = test::SampleDir();
    const struct {
        const char* group;
        std::set<std::string> six;  // of DC and the territories, those the group takes
    } cases[] = {
        {"all", {"DC", "AS", "GU", "MP", "PR", "VI"}},
        {"union", {"DC"}},
        {"confederate", {}},
        {"colonies", {}},
        {"east", {"DC", "PR", "VI"}},
        {"west", {"AS", "GU", "MP"}},
    };
    for (const auto& c : cases) {
        const Result r = Find(all, std::string("--format csv -s ") + c.group + " county-partial a");
        std::set<std::string> six;
        for (const std::string& s : CsvStates(r.out))
            if (IsTerritory(StateIndexOf(s)))
                six.insert(s);
        EXPECT_EQ(six, c.six) << c.group;
        EXPECT_EQ(r.err, "") << c.group;
        // Without their files the group is the 50 states' as before: nothing missing.
        const Result f = Find(fifty, std::string("-s ") + c.group + " county-partial a");
        EXPECT_EQ(f.err, "") << c.group;
        EXPECT_EQ(f.out.find("Washington DC"), std::string::npos);
    }
    // Named, a missing one is reported like a missing state.
    const Result named = Find(fifty, "-s dc,pr city washington");
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("no state file for 2 states: DC PR"), std::string::npos) << named.err;
    // The six in table order after the 50: the State List's order too.
    const auto order = CsvStates(Find(all, "--format csv county-partial a").out);
    std::vector<std::string> six;
    for (const std::string& s : order)
        if (IsTerritory(StateIndexOf(s)))
            six.push_back(s);
    EXPECT_EQ(six, (std::vector<std::string>{"DC", "AS", "GU", "MP", "PR", "VI"}));
    EXPECT_EQ(order.back(), "VI");
}

}  // namespace ts
