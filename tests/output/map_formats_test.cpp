#include "output/map_formats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/resolved_maps.h"

namespace ts {

using test::TempDir;

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    std::string out, err;
    int status = 0;
};

Result Shell(const std::string& command) {
    TempDir tmp;
    const int rc = std::system((command + " >" + tmp.path + "/out 2>" + tmp.path + "/err").c_str());
    return {tmp.Read("out"), tmp.Read("err"), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A test that reads the files with a tool is skipped where it is not installed.
#define NEED(tool)                                        \
    if (!Have(tool))                                      \
    GTEST_SKIP() << tool << " is not installed"

// The sample's state files with the outline file beside them.
const std::string& MapDataDir() {
    static TempDir dir;
    static bool made = false;
    if (!made) {
        for (const std::string& name : test::FileNames(test::SampleDir()))
            EXPECT_EQ(symlink((test::SampleDir() + "/" + name).c_str(), (dir.path + "/" + name).c_str()), 0);
        dir.Write(OutlineFileName, FileText(TOWNSCOPE_OUTLINES));
        made = true;
    }
    return dir.path;
}

// tws-find over the map data, its output kept in a file named for the format.
struct Written {
    Result run;
    std::string path;
};
Written Find(const TempDir& into, const std::string& format, const std::string& args) {
    const std::string path = into.path + "/out." + format;
    Written w;
    w.run = Shell(std::string(TWS_FIND) + " -d " + MapDataDir() + " --format " + format + " " + args);
    into.Write("out." + format, w.run.out);
    w.path = path;
    return w;
}

// xmllint's answer to an XPath expression over a file.
std::string XPath(const std::string& path, const std::string& expr) {
    std::string out = Shell("xmllint --xpath '" + expr + "' " + path).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// xmllint's verdict of a file against a schema of tests/output (the parts of
// GPX 1.1 and KML 2.2 that tws-find writes: the published schemas are not to
// be had offline).
bool Validates(const std::string& path, const std::string& schema) {
    return Shell("xmllint --noout --schema " + std::string(TOWNSCOPE_SOURCE) + "/tests/output/" +
                 schema + " " + path)
               .status == 0;
}

// The number ogrinfo gives as a layer's "Feature Count".
int OgrFeatures(const std::string& path, const std::string& layer) {
    const std::string out = Shell("ogrinfo -ro -so " + path + " '" + layer + "'").out;
    const size_t at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 15);
}

const char* const Tree =
    "0 HEAD\n1 CHAR UTF-8\n"
    "0 @I1@ INDI\n1 BIRT\n2 PLAC Springfield, Sangamon, Illinois, USA\n"
    "1 DEAT\n2 PLAC Springfield, Sangamon, Illinois, USA\n"
    "0 @I2@ INDI\n1 BIRT\n2 PLAC Springfield, Sangamon, Illinois, USA\n"
    "1 DEAT\n2 PLAC Denver, Denver, Colorado, USA\n"
    "0 @I3@ INDI\n1 BIRT\n2 PLAC Boston, Suffolk, Massachusetts\n"
    "1 DEAT\n2 PLAC Salem, Oregon\n0 TRLR\n";

// Fields of a semicolon line, double quotes kept out.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    EXPECT_EQ(start, text.size()) << "a line without CRLF";
    return lines;
}

}  // namespace

// Text for XML: the five markup characters as entities, control characters
// (which XML 1.0 cannot hold) as blanks, the rest unchanged.
TEST(MapFormats, XmlText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Saint Mary's", "Saint Mary&apos;s"}, {"A & B <C>", "A &amp; B &lt;C&gt;"},
                 {"\"x\"", "&quot;x&quot;"},              {"a\x01\x1f b", "a   b"},
                 {"Doña Ana", "Doña Ana"},               {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(XmlText(c.in), c.out) << c.in;
}

// KML: one placemark a place, longitude before latitude, its facts as data;
// well-formed, and GDAL reads as many features as the search found.
TEST(MapFormats, KmlOpensInGdal) {
    NEED("xmllint");
    TempDir tmp;
    const Written text = Find(tmp, "text", "city springfield");
    const int places = Count(text.run.out, "\n");
    ASSERT_GT(places, 20);
    const Written kml = Find(tmp, "kml", "city springfield");
    ASSERT_EQ(kml.run.status, 0) << kml.run.err;
    EXPECT_EQ(Shell("xmllint --noout " + kml.path).status, 0);
    EXPECT_TRUE(Validates(kml.path, "kml_placemarks.xsd"));
    EXPECT_EQ(Count(kml.run.out, "<Placemark>"), places);
    EXPECT_EQ(Count(kml.run.out, "<Data name=\"state\">"), places);
    EXPECT_EQ(XPath(kml.path, "string(//*[local-name()=\"Placemark\"][1]/*[local-name()=\"name\"])"),
              "Springfield");
    // Missouri's Springfield: -93.3 east, 37.2 north.
    EXPECT_NE(kml.run.out.find("<coordinates>-93.30"), std::string::npos);
    if (!Have("ogrinfo"))
        GTEST_SKIP() << "gdal-bin is not installed";
    EXPECT_EQ(OgrFeatures(kml.path, "tws-find city springfield"), places);
}

// GPX 1.1: a waypoint a place with lat and lon in range and its children in
// the schema's order; GDAL reads them as waypoints.
TEST(MapFormats, GpxOpensInGdal) {
    NEED("xmllint");
    TempDir tmp;
    const Written gpx = Find(tmp, "gpx", "city springfield");
    ASSERT_EQ(gpx.run.status, 0) << gpx.run.err;
    EXPECT_EQ(Shell("xmllint --noout " + gpx.path).status, 0);
    EXPECT_TRUE(Validates(gpx.path, "gpx_waypoints.xsd"));
    const int places = Count(gpx.run.out, "<wpt ");
    EXPECT_GT(places, 20);
    EXPECT_NE(gpx.run.out.find("<gpx version=\"1.1\""), std::string::npos);
    EXPECT_NE(gpx.run.out.find("xmlns=\"http://www.topografix.com/GPX/1/1\""), std::string::npos);
    const std::regex wpt(
        "<wpt lat=\"(-?[0-9]+\\.[0-9]+)\" lon=\"(-?[0-9]+\\.[0-9]+)\">\n    <name>[^<]+</name>\n"
        "    <cmt>[^<]+</cmt>\n    <desc>[^<]+</desc>\n(    <type>[^<]+</type>\n)?  </wpt>");
    int matched = 0;
    for (auto it = std::sregex_iterator(gpx.run.out.begin(), gpx.run.out.end(), wpt);
         it != std::sregex_iterator(); ++it, ++matched) {
        EXPECT_LE(std::fabs(std::stod((*it)[1])), 90.0);
        EXPECT_LT(std::fabs(std::stod((*it)[2])), 180.0);
    }
    EXPECT_EQ(matched, places);
    if (!Have("ogrinfo"))
        GTEST_SKIP() << "gdal-bin is not installed";
    EXPECT_EQ(OgrFeatures(gpx.path, "waypoints"), places);
    // nearest writes the same waypoints.
    const Written near = Find(tmp, "gpx", "nearest 39.74 -104.98 5");
    ASSERT_EQ(near.run.status, 0) << near.run.err;
    EXPECT_EQ(OgrFeatures(near.path, "waypoints"), 5);
    EXPECT_TRUE(Validates(near.path, "gpx_waypoints.xsd"));
}

// The schemas refuse what a map program would: a latitude beyond 90, a
// waypoint's children out of order, KML coordinates latitude first.
TEST(MapFormats, SchemasCatchFaults) {
    NEED("xmllint");
    TempDir tmp;
    const Written gpx = Find(tmp, "gpx", "-s mo city springfield");
    const Written kml = Find(tmp, "kml", "-s mo city springfield");
    ASSERT_TRUE(Validates(gpx.path, "gpx_waypoints.xsd"));
    ASSERT_TRUE(Validates(kml.path, "kml_placemarks.xsd"));
    const struct {
        const Written& file;
        std::string from, to;
        const char* schema;
    } faults[] = {
        {gpx, "lat=\"37.", "lat=\"97.", "gpx_waypoints.xsd"},
        {gpx, "lon=\"-93.", "lon=\"-193.", "gpx_waypoints.xsd"},
        {gpx, "<cmt>", "<type>x</type><cmt>", "gpx_waypoints.xsd"},
        {kml, "<coordinates>-93.30250,37.21556", "<coordinates>37.21556,-93.30250", "kml_placemarks.xsd"},
        {kml, "<Point>", "<name>again</name><Point>", "kml_placemarks.xsd"},
    };
    for (const auto& f : faults) {
        std::string text = FileText(f.file.path);
        const size_t at = text.find(f.from);
        ASSERT_NE(at, std::string::npos) << f.from;
        text.replace(at, f.from.size(), f.to);
        tmp.Write("bad.xml", text);
        EXPECT_FALSE(Validates(tmp.path + "/bad.xml", f.schema)) << f.to;
    }
}

// SVG: well-formed, one dot a place and one outline a state, and a real
// renderer draws it at its size.
TEST(MapFormats, SvgRenders) {
    NEED("xmllint");
    TempDir tmp;
    const Written svg = Find(tmp, "svg", "city springfield");
    ASSERT_EQ(svg.run.status, 0) << svg.run.err;
    EXPECT_TRUE(svg.run.err.empty()) << svg.run.err;
    EXPECT_EQ(Shell("xmllint --noout " + svg.path).status, 0);
    const int places = Count(Find(tmp, "text", "city springfield").run.out, "\n");
    // The dots, and the one of the legend.
    EXPECT_EQ(Count(svg.run.out, "<circle "), places + 1);
    // The 50 states and DC.
    EXPECT_EQ(Count(svg.run.out, "<path id=\"state-"), 51);
    EXPECT_NE(svg.run.out.find("<path id=\"state-MO\""), std::string::npos);
    EXPECT_NE(svg.run.out.find(">tws-find city springfield</text>"), std::string::npos);
    // A few dozen places are named, but for those whose name would overlap
    // another's (the legend counts them); a longer list, all found alike, is not.
    const std::regex label("<text x=\"[0-9.]+\" y=\"[0-9.]+\"( text-anchor=\"(end|middle)\")?>Springfield, [A-Z]{2}</text>");
    std::smatch left;
    const int leftOut = std::regex_search(svg.run.out, left, std::regex("([0-9]+) names? left out where"))
                            ? std::stoi(left[1])
                            : 0;
    EXPECT_LE(leftOut, 2);
    EXPECT_EQ(std::distance(std::sregex_iterator(svg.run.out.begin(), svg.run.out.end(), label),
                            std::sregex_iterator()) + leftOut,
              places);
    const Written many = Find(tmp, "svg", "city-partial san");
    EXPECT_GT(Count(many.run.out, "<circle "), SvgLabelLimit + 1);
    EXPECT_EQ(Count(many.run.out, "<text x="), 4) << "the title, the legend's two and the source only";
    if (!Have("rsvg-convert"))
        GTEST_SKIP() << "librsvg2-bin is not installed";
    const std::string png = tmp.path + "/out.png";
    ASSERT_EQ(Shell("rsvg-convert -o " + png + " " + svg.path).status, 0);
    const std::string bytes = FileText(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    auto word = [&](size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    EXPECT_EQ(word(16), static_cast<int>(SvgWidth));
    EXPECT_EQ(word(20), static_cast<int>(SvgTitleBand + SvgMapHeight + SvgLegendBand));
}

// Without the outline file the picture still comes, its dots alone, and
// standard error says why.
TEST(MapFormats, SvgWithoutOutlinesSaysSo) {
    TempDir tmp;
    // No outline file beside the state files: the outlines built in.
    Result r = Shell(std::string(TWS_FIND) + " -d " + test::SampleDir() +
                     " --format svg city springfield");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_GT(Count(r.out, "<path id=\"state-"), 40);
    EXPECT_GT(Count(r.out, "<circle "), 20);
    // An outline file that cannot be read (a FIFO with no writer): said, and
    // the picture still drawn, without waiting.
    ASSERT_EQ(std::system(("cp -p " + test::SampleDir() + "/TWS.* " + tmp.path).c_str()), 0);
    const std::string fifo = tmp.path + "/" + ts::OutlineFileName;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    r = Shell("timeout 10 " + std::string(TWS_FIND) + " -d " + tmp.path +
              " --format svg city springfield");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no state outlines"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.out, "<path id=\"state-"), 0);
    EXPECT_GT(Count(r.out, "<circle "), 2);
}

// The formats a search cannot fill are refused with the reason: counties
// have no positions for KML or GPX, and webtrees is resolve's.
TEST(MapFormats, RefusedWhereTheyCannotBeFilled) {
    TempDir tmp;
    const struct {
        const char* format;
        const char* args;
        const char* reason;
    } cases[] = {
        {"kml", "county jefferson", "no positions"},
        {"gpx", "county-partial jeff", "no positions"},
        {"webtrees", "city springfield", "for resolve"},
        {"webtrees", "nearest 39.74 -104.98", "for resolve"},
        {"png", "city springfield", "--format is"},
    };
    for (const auto& c : cases) {
        const Written w = Find(tmp, c.format, c.args);
        EXPECT_EQ(w.run.status, 2) << c.format << " " << c.args;
        EXPECT_NE(w.run.err.find(c.reason), std::string::npos) << w.run.err;
    }
    // A county search's picture shows its states.
    const Written svg = Find(tmp, "svg", "county jefferson");
    EXPECT_EQ(svg.run.status, 0) << svg.run.err;
    EXPECT_NE(svg.run.out.find("<path id=\"state-"), std::string::npos);
    // Well-formed, where xmllint can tell; the refusals above need no tool.
    if (Have("xmllint")) {
        EXPECT_EQ(Shell("xmllint --noout " + svg.path).status, 0);
    }
}

// webtrees' place-location CSV: its documented header, as many fields in
// every row, the tree's own jurisdictions from the country down, E/W and N/S
// in front of the numbers; a place not resolved to one town is left out.
TEST(MapFormats, WebtreesCsvColumns) {
    TempDir tmp;
    tmp.Write("tree.ged", Tree);
    const Result r = Shell(std::string(TWS_FIND) + " -d " + MapDataDir() +
                         " --format webtrees resolve " + tmp.path + "/tree.ged");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = CrlfLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Level;Place0;Place1;Place2;Place3;Longitude;Latitude;Zoom;Icon");
    const std::regex lon("[EW][0-9]+\\.[0-9]{5}"), lat("[NS][0-9]+\\.[0-9]{5}");
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 9u) << lines[i];
        EXPECT_TRUE(std::regex_match(f[5], lon)) << f[5];
        EXPECT_TRUE(std::regex_match(f[6], lat)) << f[6];
        EXPECT_EQ(f[7], "");
        EXPECT_EQ(f[8], "");
    }
    EXPECT_EQ(lines[1].substr(0, 48), "3;\"USA\";\"Illinois\";\"Sangamon\";\"Springfield\";W89.");
    EXPECT_EQ(Fields(lines[2])[0], "3");
    EXPECT_EQ(Fields(lines[2])[3], "Denver");
    // Three jurisdictions: level 2, the fourth place column empty.
    EXPECT_EQ(Fields(lines[3])[0], "2");
    EXPECT_EQ(Fields(lines[3])[1], "Massachusetts");
    EXPECT_EQ(Fields(lines[3])[4], "");
    EXPECT_EQ(r.out.find("Salem"), std::string::npos) << "an ambiguous place written";
}

// A county answer is written at its centre; a state's only when --accept
// state asks for it, as with --gedcom-out.
TEST(MapFormats, WebtreesAreasAsAccepted) {
    TempDir tmp;
    tmp.Write("places.txt", "Sangamon County, Illinois, USA\nColorado, USA\n");
    const std::string base = std::string(TWS_FIND) + " -d " + MapDataDir() + " --format webtrees ";
    const Result plain = Shell(base + "resolve " + tmp.path + "/places.txt");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> lines = CrlfLines(plain.out);
    ASSERT_EQ(lines.size(), 2u) << plain.out;
    EXPECT_EQ(lines[0], "Level;Place0;Place1;Place2;Longitude;Latitude;Zoom;Icon");
    EXPECT_EQ(lines[1].substr(0, 41), "2;\"USA\";\"Illinois\";\"Sangamon County\";W89.");
    const Result states = Shell(base + "--accept state resolve " + tmp.path + "/places.txt");
    const std::vector<std::string> more = CrlfLines(states.out);
    ASSERT_EQ(more.size(), 3u) << states.out;
    EXPECT_EQ(more[2].substr(0, 21), "1;\"USA\";\"Colorado\";;W");
}

// A place east of 180 degrees gets E in front; quotes in a name are doubled.
TEST(MapFormats, WebtreesEastAndQuotes) {
    ResolvedPlace a;
    a.place = "Wake \"Island\", Hawaii";
    a.status = ResolveStatus::Unique;
    StoredMatch m;
    m.Kind = MatchKind::Place;
    m.State = {"HI", "Hawaii"};
    m.Name = "Wake Island";
    m.County = "Honolulu";
    const uint8_t position[6] = {19, 17, 0, 193, 23, 0};
    std::copy(position, position + 6, m.Position);
    a.candidates.push_back(m);
    const std::vector<std::string> lines = CrlfLines(ResolvedWebtreesCsv({a}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Level;Place0;Place1;Longitude;Latitude;Zoom;Icon");
    EXPECT_EQ(lines[1], "1;\"Hawaii\";\"Wake \"\"Island\"\"\";E166.61667;N19.28333;;");
}

// resolve's picture: a dot a place found, its area growing with the tree's
// uses of the place; KML and GPX of the same places open in GDAL.
TEST(MapFormats, ResolvedPictureSizedByUses) {
    NEED("xmllint");
    TempDir tmp;
    tmp.Write("tree.ged", Tree);
    const std::string base =
        std::string(TWS_FIND) + " -d " + MapDataDir() + " --format ";
    const Result svg = Shell(base + "svg resolve " + tmp.path + "/tree.ged");
    ASSERT_EQ(svg.status, 0) << svg.err;
    tmp.Write("tree.svg", svg.out);
    EXPECT_EQ(Shell("xmllint --noout " + tmp.path + "/tree.svg").status, 0);
    const std::regex dot("<circle cx=\"[0-9.]+\" cy=\"[0-9.]+\" r=\"([0-9.]+)\"><title>([^<]+)</title>");
    std::map<std::string, double> radius;
    for (auto it = std::sregex_iterator(svg.out.begin(), svg.out.end(), dot); it != std::sregex_iterator(); ++it)
        radius[(*it)[2]] = std::stod((*it)[1]);
    ASSERT_EQ(radius.size(), 3u) << svg.out;
    EXPECT_NEAR(radius["Springfield, Sangamon, IL (3 uses)"], DotRadius(3), 0.05);
    EXPECT_NEAR(radius["Denver, Denver, CO"], DotRadius(1), 0.05);
    EXPECT_GT(DotRadius(3), DotRadius(1));
    EXPECT_NE(svg.out.find("3 places of the tree found, of 4"), std::string::npos);
    if (Have("rsvg-convert")) {
        EXPECT_EQ(Shell("rsvg-convert -o " + tmp.path + "/tree.png " + tmp.path + "/tree.svg").status, 0);
    }
    for (const char* format : {"kml", "gpx"}) {
        const Result r = Shell(base + format + " resolve " + tmp.path + "/tree.ged");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string path = tmp.path + "/tree." + format;
        tmp.Write(std::string("tree.") + format, r.out);
        EXPECT_EQ(Shell("xmllint --noout " + path).status, 0);
        EXPECT_TRUE(Validates(path, std::string(format) == "gpx" ? "gpx_waypoints.xsd" : "kml_placemarks.xsd"));
        if (Have("ogrinfo")) {
            EXPECT_EQ(OgrFeatures(path, std::string(format) == "gpx" ? "waypoints" : "Places of tree.ged"), 3)
                << format;
        }
    }
}

}  // namespace ts
