// tws-find atlas: the events of a tree on the map, read back by the tools
// genealogists and GIS users open them with.
#include "finder/atlas.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

using test::TempDir;

namespace {

const std::string TreeFile = std::string(TOWNSCOPE_SOURCE) + "/tests/finder/data/atlas_tree.ged";
const std::string KmlSchema = std::string(TOWNSCOPE_SOURCE) + "/tests/finder/data/kml22_atlas.xsd";

struct Outcome {
    std::string out, err;
    int status = 0;
};

Outcome Shell(const std::string& command) {
    TempDir tmp;
    const int rc = std::system((command + " >" + tmp.path + "/out 2>" + tmp.path + "/err").c_str());
    return {tmp.Read("out"), tmp.Read("err"), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

Outcome RunAtlasOf(const std::string& options, const std::string& tree = TreeFile) {
    return Shell(std::string(TWS_FIND) + " -d " + test::SampleDir() + " " + options + " atlas " + tree);
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define NEED(tool)   \
    if (!Have(tool)) \
    GTEST_SKIP() << tool << " is not installed"

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

GedcomFile ReadTreeFile(const std::string& text) {
    GedcomFile file;
    std::string why;
    EXPECT_TRUE(ReadGedcom(text, file, why)) << why;
    return file;
}

std::string FixtureText() {
    std::ifstream in(TreeFile, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Every form of GEDCOM date gives its KML time: a day, a month or a year as
// a TimeStamp, an approximate one as its year, before, after and between as
// a TimeSpan open where the date is; other calendars, phrases and garbage
// none at all.
TEST(Atlas, DatesAsKmlTime) {
    const struct {
        const char* date;
        const char* kml;
    } cases[] = {
        {"12 MAR 1785", "<TimeStamp><when>1785-03-12</when></TimeStamp>"},
        {"MAR 1785", "<TimeStamp><when>1785-03</when></TimeStamp>"},
        {"1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"ABT 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"EST 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"CAL 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"INT 1785 (about then)", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"BEF 1785", "<TimeSpan><end>1785</end></TimeSpan>"},
        {"AFT 1785", "<TimeSpan><begin>1785</begin></TimeSpan>"},
        {"BET 1780 AND 1790", "<TimeSpan><begin>1780</begin><end>1790</end></TimeSpan>"},
        {"FROM 1780 TO 1790", "<TimeSpan><begin>1780</begin><end>1790</end></TimeSpan>"},
        {"FROM 1780", "<TimeSpan><begin>1780</begin></TimeSpan>"},
        {"TO 1790", "<TimeSpan><end>1790</end></TimeSpan>"},
        {"@#DJULIAN@ 10 FEB 1731/32", "<TimeStamp><when>1732-02-21</when></TimeStamp>"},
        {"1731/32", "<TimeStamp><when>1732</when></TimeStamp>"},
        {"@#DGREGORIAN@ 4 JUL 1776", "<TimeStamp><when>1776-07-04</when></TimeStamp>"},
        {"JULIAN 1 JAN 1700", "<TimeStamp><when>1700-01-11</when></TimeStamp>"},
        {"@#DFRENCH R@ 1 VEND 12", ""},
        {"@#DHEBREW@ 1 TSH 5500", ""},
        {"(a phrase)", ""},
        {"Abt. 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"about 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"March 12, 1785", "<TimeStamp><when>1785-03-12</when></TimeStamp>"},
        {"12/03/1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"1785 BCE", ""},
        {"garbage", ""},
        {"", ""},
        {"BET MAR 1780 AND 12 JUN 1790", "<TimeSpan><begin>1780-03</begin><end>1790-06-12</end></TimeSpan>"},
        {"ABT MAR 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"c. 1785", "<TimeStamp><when>1785</when></TimeStamp>"},
        {"BEF 12 MAR 785", "<TimeSpan><end>0785-03-12</end></TimeSpan>"},
        {"AFT JAN 1900", "<TimeSpan><begin>1900-01</begin></TimeSpan>"},
        {"FROM 1 JAN 1800 TO 31 DEC 1800", "<TimeSpan><begin>1800-01-01</begin><end>1800-12-31</end></TimeSpan>"},
    };
    for (const auto& c : cases) EXPECT_EQ(KmlTime(ReadGedcomDate(c.date)), c.kml) << c.date;
}

// What the description says of a date it shows otherwise than written.
TEST(Atlas, DateWordsSayWhatIsShown) {
    EXPECT_EQ(DateWords("ABT 1785", ReadGedcomDate("ABT 1785")), "ABT 1785 (shown as 1785)");
    EXPECT_EQ(DateWords("@#DJULIAN@ 1 JAN 1700", ReadGedcomDate("@#DJULIAN@ 1 JAN 1700")),
              "@#DJULIAN@ 1 JAN 1700 (Julian calendar, shown as Gregorian)");
    EXPECT_EQ(DateWords("12 MAR 1785", ReadGedcomDate("12 MAR 1785")), "12 MAR 1785");
    EXPECT_EQ(DateWords("", ReadGedcomDate("")), "no date");
    EXPECT_EQ(DateWords("@#DHEBREW@ 1 TSH 5500", ReadGedcomDate("@#DHEBREW@ 1 TSH 5500"))
                  .rfind("@#DHEBREW@ 1 TSH 5500 (not read: ", 0),
              0u);
}

// The people, their names, events (a family's MARR, _MILT as military) and
// links as the file writes them.
TEST(Atlas, TreeReadFromTheLines) {
    const GedcomFile file = ReadTreeFile(FixtureText());
    const GedcomTree tree = ReadGedcomTree(file);
    ASSERT_EQ(tree.people.size(), 4u);
    ASSERT_EQ(tree.families.size(), 1u);
    const GedcomPerson& john = tree.people[0];
    EXPECT_EQ(john.id, "I1");
    EXPECT_EQ(john.name, "John Smith");
    EXPECT_EQ(john.surname, "Smith");
    ASSERT_EQ(john.events.size(), 5u);
    EXPECT_EQ(john.events[2].tag, "_MILT");
    EXPECT_EQ(john.events[2].kind, EventKind::Military);
    EXPECT_EQ(john.events[0].date, "12 MAR 1785");
    ASSERT_NE(john.events[0].place, NoPlace);
    EXPECT_EQ(file.places[john.events[0].place].value, "Boulder, Boulder, Colorado");
    EXPECT_TRUE(john.died);
    EXPECT_TRUE(tree.people[1].died);  // 1 DEAT Y, no date
    EXPECT_EQ(tree.people[2].events[2].title, "Land grant");
    const GedcomFamily& f = tree.families[0];
    EXPECT_EQ(f.spouses, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(f.children, (std::vector<size_t>{2, 3}));
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].kind, EventKind::Marriage);
    EXPECT_EQ(john.spouseIn, (std::vector<size_t>{0}));
    EXPECT_EQ(tree.people[3].childIn, (std::vector<size_t>{0}));
}

TEST(Atlas, NamesSplit) {
    const struct {
        const char* value;
        const char* name;
        const char* surname;
    } cases[] = {
        {"John /Smith/", "John Smith", "Smith"},
        {"John /Smith/ Jr.", "John Smith Jr.", "Smith"},
        {"/Smith/", "Smith", "Smith"},
        {"Mary Ann", "Mary Ann", ""},
        {"  Anna  /van der Berg/  ", "Anna van der Berg", "van der Berg"},
        {"Lone /Slash", "Lone Slash", "Slash"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string name, surname;
        SplitGedcomName(c.value, name, surname);
        EXPECT_EQ(name, c.name) << c.value;
        EXPECT_EQ(surname, c.surname) << c.value;
    }
}

// Living: marked so, or no death and born (or, without a birth, first seen)
// within the last 110 years.
TEST(Atlas, WhoIsTakenForLiving) {
    const struct {
        const char* lines;
        bool living;
    } cases[] = {
        {"1 BIRT\n2 DATE 1990\n", true},
        {"1 BIRT\n2 DATE 1917\n", true},
        {"1 BIRT\n2 DATE 1916\n", false},
        {"1 BIRT\n2 DATE 1990\n1 DEAT Y\n", false},
        {"1 BIRT\n2 DATE 1990\n1 BURI\n2 PLAC Boulder, Colorado\n", false},
        {"1 CHR\n2 DATE ABT 1950\n", true},
        {"1 RESI\n2 DATE 1960\n", true},
        {"1 RESI\n2 DATE 1850\n", false},
        {"1 BIRT\n2 DATE 1850\n1 RESI\n2 DATE 1990\n", false},
        {"1 _LIVING Y\n1 BIRT\n2 DATE 1800\n", true},
        {"1 BIRT\n2 DATE garbage\n", true},
        {"", true},
        {"1 RESI\n2 PLAC Boston, Massachusetts\n", true},
    };
    for (const auto& c : cases) {
        const GedcomFile file =
            ReadTreeFile(std::string("0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n") + c.lines + "0 TRLR\n");
        const GedcomTree tree = ReadGedcomTree(file);
        ASSERT_EQ(tree.people.size(), 1u);
        EXPECT_EQ(TakenForLiving(tree.people[0], tree, 2027), c.living) << c.lines;
    }
}

// A person with no date of their own is dated by the family: a generation
// after a parent, with a spouse, a generation before a child or the
// marriage; with nothing dated in the family, taken for living.
TEST(Atlas, UndatedPeopleDatedByTheirFamily) {
    const struct {
        const char* family;  // the lines of @F1@, I1 being the undated person
        const char* other;   // the other person's dated lines (I2)
        bool living;
    } cases[] = {
        {"1 HUSB @I2@\n1 CHIL @I1@\n", "1 BIRT\n2 DATE 1850\n", false},
        {"1 HUSB @I2@\n1 CHIL @I1@\n", "1 BIRT\n2 DATE 1960\n", true},
        {"1 HUSB @I1@\n1 WIFE @I2@\n", "1 BIRT\n2 DATE 1840\n", false},
        {"1 HUSB @I1@\n1 CHIL @I2@\n", "1 BIRT\n2 DATE 1930\n", false},
        {"1 HUSB @I1@\n1 CHIL @I2@\n", "1 BIRT\n2 DATE 1990\n", true},
        {"1 HUSB @I1@\n1 MARR\n2 DATE 1925\n", "", false},
        {"1 HUSB @I1@\n1 WIFE @I2@\n", "1 RESI\n2 PLAC Boston\n", true},
    };
    for (const auto& c : cases) {
        const GedcomFile file = ReadTreeFile(std::string("0 HEAD\n0 @I1@ INDI\n1 NAME A /B/\n") +
                                             "0 @I2@ INDI\n1 NAME C /B/\n" + c.other + "0 @F1@ FAM\n" +
                                             c.family + "0 TRLR\n");
        const GedcomTree tree = ReadGedcomTree(file);
        ASSERT_EQ(tree.people.size(), 2u);
        EXPECT_EQ(TakenForLiving(tree.people[0], tree, 2027), c.living) << c.family << c.other;
    }
}

// The KML of a tree: valid against the KML 2.2 parts it uses (a change of
// their order is refused, so the check can fail), read by GDAL with one
// feature for each event with a position and each line, folders by family
// name and by person, the living left out.
TEST(Atlas, KmlValidAndReadByGdal) {
    NEED("xmllint");
    TempDir tmp;
    const Outcome r = RunAtlasOf("--family-lines");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1 living person left out"), std::string::npos) << r.err;
    tmp.Write("a.kml", r.out);
    EXPECT_EQ(std::system(("xmllint --noout --schema " + KmlSchema + " " + tmp.path + "/a.kml 2>/dev/null").c_str()), 0);
    std::string swapped = r.out;
    const size_t at = swapped.find("        <styleUrl>#birth</styleUrl>\n");
    ASSERT_NE(at, std::string::npos);
    swapped.erase(at, 36);
    swapped.insert(swapped.find("        <description>"), "        <styleUrl>#birth</styleUrl>\n");
    tmp.Write("b.kml", swapped);
    EXPECT_NE(std::system(("xmllint --noout --schema " + KmlSchema + " " + tmp.path + "/b.kml 2>/dev/null").c_str()), 0);
    // 10 events with a position (the burial at Atlantis has none; Young Smith,
    // born 1990, is left out), 3 life lines and 2 from a parent's birthplace.
    EXPECT_EQ(Count(r.out, "<Point>"), 10);
    EXPECT_EQ(Count(r.out, "<LineString>"), 5);
    EXPECT_EQ(Count(r.out, "Young"), 0);
    EXPECT_NE(r.out.find("<name>Smith</name>"), std::string::npos);
    EXPECT_NE(r.out.find("<name>John Smith (I1)</name>"), std::string::npos);
    EXPECT_NE(r.out.find("Mary &quot;&lt;Polly&gt;&quot; &amp; Jones"), std::string::npos);
    EXPECT_NE(r.out.find("<name>Marriage of John Smith and Mary"), std::string::npos);
    EXPECT_NE(r.out.find("<description>BET 1820 AND 1830; Chatham, Sangamon, Illinois; I1</description>"),
              std::string::npos);
    NEED("ogrinfo");
    const Outcome o = Shell("ogrinfo -ro -al " + tmp.path + "/a.kml");
    EXPECT_EQ(Count(o.out, "OGRFeature("), 15) << o.err;
    EXPECT_EQ(Count(o.out, "  POINT ("), 10);
    EXPECT_EQ(Count(o.out, "  LINESTRING ("), 5);
}

// --living include puts the living in; without --family-lines only life lines.
TEST(Atlas, LivingIncludedWhenAsked) {
    const Outcome r = RunAtlasOf("--living include");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Count(r.out, "<Point>"), 11);
    EXPECT_NE(r.out.find("<name>Birth of Young Smith</name>"), std::string::npos);
    EXPECT_EQ(Count(r.out, "<LineString>"), 3);
    EXPECT_NE(RunAtlasOf("--living everyone").err.find("--living is leave-out or include"), std::string::npos);
}

// GeoJSON: the same events and lines, with start and end in ISO 8601 for
// QGIS's temporal controller (open ends null), read by GDAL.
TEST(Atlas, GeoJsonWithStartAndEnd) {
    const Outcome r = RunAtlasOf("--format geojson --family-lines");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["features"].size(), 15u);
    std::map<std::string, nlohmann::json> byName;
    for (const auto& f : doc["features"]) byName[f["properties"]["name"]] = f;
    const auto& birth = byName["Birth of John Smith"]["properties"];
    EXPECT_EQ(birth["person"], "John Smith");
    EXPECT_EQ(birth["event"], "Birth");
    EXPECT_EQ(birth["date"], "12 MAR 1785");
    EXPECT_EQ(birth["start"], "1785-03-12");
    EXPECT_EQ(birth["end"], "1785-03-12");
    EXPECT_EQ(birth["place"], "Boulder, Boulder, Colorado");
    EXPECT_EQ(birth["feature_id"], "2962");
    EXPECT_EQ(byName["Death of William Smith"]["properties"]["end"], nullptr);
    EXPECT_EQ(byName["Death of William Smith"]["properties"]["start"], "1870");
    EXPECT_EQ(byName["Land grant of William Smith"]["properties"]["start"], nullptr);
    const auto& life = byName["Life of John Smith"];
    EXPECT_EQ(life["geometry"]["type"], "LineString");
    EXPECT_EQ(life["geometry"]["coordinates"].size(), 4u);
    EXPECT_EQ(life["properties"]["start"], "1785-03-12");
    EXPECT_EQ(life["properties"]["end"], "1850");
    NEED("ogrinfo");
    TempDir tmp;
    tmp.Write("a.geojson", r.out);
    const Outcome o = Shell("ogrinfo -ro -al " + tmp.path + "/a.geojson");
    EXPECT_EQ(Count(o.out, "OGRFeature("), 15) << o.err;
    EXPECT_EQ(Count(o.out, "  LINESTRING ("), 5);
}

// The picture: the tree's places on the outlines with the life lines under
// them, a well-formed SVG.
TEST(Atlas, SvgWithLifeLines) {
    const Outcome r = RunAtlasOf("--format svg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "<polyline "), 3);
    EXPECT_GT(Count(r.out, "<path id=\"state-"), 3);
    EXPECT_EQ(Count(r.out, "<circle "), 9 + 1);  // 9 places, the legend's dot
    NEED("xmllint");
    TempDir tmp;
    tmp.Write("a.svg", r.out);
    EXPECT_EQ(std::system(("xmllint --noout " + tmp.path + "/a.svg").c_str()), 0);
}

// Places the tree itself puts on the map, which resolve does not answer: in
// the picture each in the state it lies in, named with it; one abroad not
// drawn, and the caption (short, beside the legend) says so.
TEST(Atlas, SvgOfTheTreesOwnPlaces) {
    TempDir tmp;
    tmp.Write("own.ged",
              "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ann /Lee/\n"
              "1 BIRT\n2 DATE 1800\n2 PLAC Paris, France\n3 MAP\n4 LATI N48.8566\n4 LONG E2.3522\n"
              "1 RESI\n2 DATE 1830\n2 PLAC Home farm\n3 MAP\n4 LATI N40.0150\n4 LONG W105.2705\n"
              "1 DEAT\n2 DATE 1840\n2 PLAC Mill Creek\n3 MAP\n4 LATI N39.7392\n4 LONG W104.9903\n"
              "0 TRLR\n");
    const Outcome r = RunAtlasOf("--format svg", tmp.path + "/own.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 events of 1 person, 1 line; 1 off the map<"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">Home farm, CO<"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">Mill Creek, CO<"), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "<circle "), 2 + 1);  // 2 places, the legend's dot
    EXPECT_EQ(Count(r.out, "<polyline "), 1);
}

// A tree in UTF-16, either byte order, with CRLF line ends: the same people,
// ids and events as in UTF-8.
TEST(Atlas, Utf16TreeGivesTheSameAtlas) {
    TempDir tmp;
    std::string text = FixtureText();
    text.replace(text.find("CHAR UTF-8"), 10, "CHAR UNICODE");
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (const char c : text) {
        if (c == '\n')
            le += std::string("\r\0", 2);
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    tmp.Write("le.ged", le);
    tmp.Write("be.ged", be);
    const std::string want = RunAtlasOf("", TreeFile).out;
    ASSERT_NE(want.find("<name>John Smith (I1)</name>"), std::string::npos);
    for (const char* name : {"le.ged", "be.ged"}) {
        std::string got = RunAtlasOf("", tmp.path + "/" + name).out;
        const size_t at = got.find("Atlas of ");
        ASSERT_NE(at, std::string::npos) << name;
        got.replace(at, 9 + std::string(name).size(), "Atlas of atlas_tree.ged");
        EXPECT_EQ(got, want) << name;
    }
}

// A choices file puts a person's choice in as resolve puts it in: the
// burial at a place the resolver cannot answer is on the map at the feature
// chosen; a choices file that cannot be read stops the run before it writes.
TEST(Atlas, ChoicesPutIn) {
    TempDir tmp;
    tmp.Write("c.tsv", "# tws-find choices\nplace\tchoice\nAtlantis, Nowhere\t2962\n");
    const Outcome r = RunAtlasOf("--choices " + tmp.path + "/c.tsv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "<Point>"), 11);
    const size_t burial = r.out.find("<name>Burial of John Smith</name>");
    ASSERT_NE(burial, std::string::npos);
    EXPECT_NE(r.out.find("<Point><coordinates>-105.30250,40.03750</coordinates></Point>", burial),
              std::string::npos);
    const Outcome bad = RunAtlasOf("--choices " + tmp.path + "/missing.tsv");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

// A place that already has a MAP is where the tree puts it, since the copy
// --gedcom-out writes keeps that MAP: the tree's own position, not the
// resolver's, and a place abroad with one is on the atlas too; a MAP that
// cannot be read (a word, out of range) puts nothing on it.
TEST(Atlas, TreesOwnPositionsKept) {
    TempDir tmp;
    tmp.Write("own.ged",
              "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ann /Lee/\n"
              "1 BIRT\n2 DATE 1800\n2 PLAC Boulder, Boulder, Colorado\n3 MAP\n4 LATI N40.1\n4 LONG W105.5\n"
              "1 RESI\n2 DATE 1810\n2 PLAC Boulder, Boulder, Colorado\n"
              "1 EMIG\n2 DATE 1820\n2 PLAC Paris, France\n3 MAP\n4 LATI 48.8566\n4 LONG E2.3522\n"
              "1 DEAT\n2 DATE 1830\n2 PLAC Atlantis\n3 MAP\n4 LATI north\n4 LONG W1.0\n"
              "1 BURI\n2 DATE 1831\n2 PLAC Boulder, Boulder, Colorado\n3 MAP\n4 LATI N95.0\n4 LONG W105.5\n"
              "0 TRLR\n");
    const Outcome r = RunAtlasOf("", tmp.path + "/own.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "<Point>"), 3);
    EXPECT_NE(r.out.find("2 events whose place has no position"), std::string::npos) << r.out;
    const struct {
        const char* event;
        const char* coordinates;  // empty: not on the atlas
    } cases[] = {
        {"Birth of Ann Lee", "-105.50000,40.10000"},
        {"Emigration of Ann Lee", "2.35220,48.85660"},
        {"Death of Ann Lee", ""},
        {"Burial of Ann Lee", ""},
    };
    for (const auto& c : cases) {
        const size_t at = r.out.find(std::string("<name>") + c.event + "</name>");
        if (*c.coordinates == 0) {
            EXPECT_EQ(at, std::string::npos) << c.event;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.event;
        const size_t next = r.out.find("</Placemark>", at);
        EXPECT_NE(r.out.substr(at, next - at).find(std::string("<coordinates>") + c.coordinates), std::string::npos)
            << c.event << "\n" << r.out.substr(at, next - at);
    }
    // The residence, without a MAP of its own, is at the resolver's answer.
    const size_t resi = r.out.find("<name>Residence of Ann Lee</name>");
    ASSERT_NE(resi, std::string::npos);
    EXPECT_EQ(r.out.substr(resi, r.out.find("</Placemark>", resi) - resi).find("-105.50000,40.10000"),
              std::string::npos);
}

// Bad input: a clear answer and a valid file, never a crash or a hang.
TEST(Atlas, BadInputAnswered) {
    TempDir tmp;
    tmp.Write("places.txt", "Boulder, Colorado\n");
    Outcome r = RunAtlasOf("", tmp.path + "/places.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("needs a GEDCOM file"), std::string::npos) << r.err;
    r = RunAtlasOf("", tmp.path + "/missing.ged");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_NE(RunAtlasOf("--format gpx").err.find("atlas writes kml, geojson or svg"), std::string::npos);
    // No place with a position, control bytes and markup in a name: an empty
    // atlas that is still valid KML, status 1.
    tmp.Write("none.ged", "0 HEAD\n0 @I1@ INDI\n1 NAME Ann\x01\x1b[31m </Name>\n1 BIRT\n2 DATE 1800\n"
                          "2 PLAC Atlantis\n1 DEAT\n2 DATE 1860\n0 TRLR\n");
    r = RunAtlasOf("", tmp.path + "/none.ged");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Count(r.out, "<Placemark>"), 0);
    EXPECT_NE(r.out.find("1 event whose place has no position"), std::string::npos);
    if (Have("xmllint")) {
        tmp.Write("none.kml", r.out);
        EXPECT_EQ(std::system(("xmllint --noout --schema " + KmlSchema + " " + tmp.path + "/none.kml 2>/dev/null").c_str()), 0);
    }
}

// Many events: 100,000 people with a birth and a death each, read in
// bounded time (about a second in a release build; the bound leaves room
// for the sanitizers).
TEST(Atlas, ManyEventsInBoundedTime) {
    TempDir tmp;
    std::string tree = "0 HEAD\n";
    for (int i = 0; i < 100000; ++i)
        tree += "0 @I" + std::to_string(i) + "@ INDI\n1 NAME P" + std::to_string(i) +
                " /Smith/\n1 BIRT\n2 DATE 1800\n2 PLAC Boulder, Boulder, Colorado\n1 DEAT\n2 DATE "
                "1860\n2 PLAC Denver, Denver, Colorado\n";
    tmp.Write("many.ged", tree + "0 TRLR\n");
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = RunAtlasOf("--format geojson", tmp.path + "/many.ged");
    EXPECT_EQ(r.status, 0) << r.err;
    // The sanitizers run the program many times slower.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::seconds(test::UnderSanitizer ? 300 : 30));
    EXPECT_EQ(Count(r.out, "\"type\":\"Point\""), 200000);
}

}  // namespace ts
