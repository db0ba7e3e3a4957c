#include "tools/finder_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace ts {

// Distance and bearing of pairs computed by hand: a degree of the equator is
// 3958.8 * pi / 180 = 69.09 miles; a degree of longitude at 45 degrees is
// 2 R asin(cos 45 sin 0.5) = 48.86 miles, bearing 89.6 at the start; a
// degree south and west of 40 N is about sqrt(69.09^2 + (69.09 cos 39.5)^2).
TEST(FinderFormats, DistanceAndBearingOfKnownPairs) {
    const struct {
        double lat1, lon1, lat2, lon2;
        double miles;
        int bearing;
        const char* compass;
    } cases[] = {
        {0, 0, 0, 1, 69.09, 90, "E"},           {0, 0, 1, 0, 69.09, 0, "N"},
        {0, 0, -1, 0, 69.09, 180, "S"},         {10, 10, 10, 9, 68.04, 270, "W"},
        {45, 0, 45, 1, 48.86, 90, "E"},         {0, 0, 1, 1, 97.71, 45, "NE"},
        {40, -105, 39, -106, 87.27, 218, "SW"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GreatCircleMiles(c.lat1, c.lon1, c.lat2, c.lon2), c.miles, 0.05)
            << c.lat2 << " " << c.lon2;
        EXPECT_EQ(InitialBearing(c.lat1, c.lon1, c.lat2, c.lon2), c.bearing)
            << c.lat2 << " " << c.lon2;
        EXPECT_STREQ(CompassPoint(c.bearing), c.compass);
    }
    EXPECT_STREQ(CompassPoint(22), "NNE");
    EXPECT_STREQ(CompassPoint(349), "N");
    EXPECT_STREQ(CompassPoint(337), "NNW");
}

// Decimal degrees become the ddmmss text (a southern latitude with its S);
// ddmmss passes as it is, and with a hemisphere after it is read as the
// lines print it; bad texts are refused with a reason.
TEST(FinderFormats, CentreCoordinates) {
    const struct {
        const char* text;
        bool latitude;
        const char* ddmmss;  // nullptr: refused
    } cases[] = {
        {"39.7403", true, "394425"},     {"39.7403N", true, "394425"},
        {"-104.9842", false, "1045903"}, {"104.9842W", false, "1045903"},
        {"166.64194", false, "1932129"}, {"166.64194E", false, "1932129"},
        {"394425", true, "394425"},      {"4030", true, "4030"},
        {"-39.5", true, "393000S"},      {"39.5S", true, "393000S"},
        {"-14.278", true, "141641S"},    {"141641S", true, "141641S"},
        {"141641N", true, "141641"},     {"1416S", true, "141600S"},
        {"1704209W", false, "1704209"},  {"1444456E", false, "2151504"},
        {"-0.0", true, "000000"},        {"-90.5", true, nullptr},
        {"911641S", true, nullptr},      {"146041S", true, nullptr},
        {"12345S", true, nullptr},       {"1704209S", false, nullptr},
        {"141641W", true, nullptr},      {"1816000W", false, nullptr},
        {"91.0", true, nullptr},         {"-181.5", false, nullptr},
        {"39.7x", true, nullptr},        {"104.9W", true, nullptr},
        {"3.97403e1", true, nullptr},    {"-1.049842E2", false, nullptr},
        {"-0x68", false, nullptr},       {"0x1p4N", true, nullptr},
        {"-inf", false, nullptr},        {"+nan", true, nullptr},
        {" 39.7403", true, "394425"},    {"+39.7403", true, "394425"},
    };
    for (const auto& c : cases) {
        std::string ddmmss, why;
        double decimal = 0;
        const bool ok = ParseCentreCoordinate(c.text, c.latitude, ddmmss, decimal, why);
        EXPECT_EQ(ok, c.ddmmss != nullptr) << c.text << ": " << why;
        if (ok && c.ddmmss) {
            EXPECT_EQ(ddmmss, c.ddmmss) << c.text;
        }
    }
    EXPECT_NEAR(DecimalOfDdmmss("1932129", false), 166.64194, 1e-5) << "east of 180";
    EXPECT_NEAR(DecimalOfDdmmss("1045903", false), -104.98417, 1e-5);
    EXPECT_NEAR(DecimalOfDdmmss("141641S", true), -14.27806, 1e-5) << "south";
    EXPECT_NEAR(DecimalOfDdmmss("141641N", true), 14.27806, 1e-5);
}

// The compass point comes from the exact bearing: 326.47 lies in NNW though
// it rounds to 326, which lies in NW; the edges between points go to the next.
TEST(FinderFormats, CompassPointOfTheExactBearing) {
    FoundRecord r;
    r.latitude = 1;
    r.longitude = -0.6628;
    MeasureFrom(r, 0, 0);
    EXPECT_EQ(r.bearingDegrees, 326);
    EXPECT_EQ(r.compass, "NNW");
    const struct {
        double degrees;
        const char* compass;
    } cases[] = {
        {326.46, "NNW"}, {326.0, "NW"},   {326.25, "NNW"}, {326.24, "NW"}, {348.74, "NNW"},
        {348.75, "N"},   {359.9, "N"},    {11.24, "N"},    {11.25, "NNE"}, {191.2, "S"},
        {191.3, "SSW"},  {-33.54, "NNW"}, {360.0, "N"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CompassPoint(c.degrees), c.compass) << c.degrees;
}

namespace {

FoundRecord PlaceAt(const std::string& name, const std::string& county, const char* lat,
                    const char* lon) {
    FoundRecord r;
    r.state = "HI";
    r.name = name;
    r.county = county;
    r.latDms = lat;
    r.lonDms = lon;
    r.latitude = DecimalOfDdmmss(lat, true);
    r.longitude = DecimalOfDdmmss(lon, false);
    return r;
}

}  // namespace

// A CSV text field a spreadsheet would run as a formula (=, +, -, @, a tab or
// a carriage return first) gets a single quote before it, quoted as RFC 4180
// wants where it must be; numbers and JSON stay as they are.
TEST(FinderFormats, CsvTextIsNeverAFormula) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\rReturn", "\"'\rReturn\""},
        {"Plain = 1", "Plain = 1"},
        {"O'Brien", "O'Brien"},
    };
    for (const auto& c : cases) {
        const std::vector<FoundRecord> one{PlaceAt(c.text, c.text, "205322", "0010000")};
        EXPECT_EQ(CsvOf(one, true, false),
                  std::string("state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,"
                              "feature_class,matched_name,name_kind\r\nHI,") +
                      c.field + "," + c.field + ",205322,0010000,20.88944,-1.00000,,,,official\r\n")
            << c.text;
        EXPECT_EQ(CsvOf(one, false, false), std::string("state,county\r\nHI,") + c.field + "\r\n")
            << c.text;
        EXPECT_EQ(nlohmann::json::parse(JsonOf(one, true, false))[0]["name"], c.text);
        EXPECT_EQ(
            nlohmann::json::parse(GeoJsonOf(one, false))["features"][0]["properties"]["county"],
            c.text);
    }
}

// Longitude 0 (and latitude 0) print without a minus sign in every format.
TEST(FinderFormats, ZeroHasNoSign) {
    const std::vector<FoundRecord> greenwich{PlaceAt("Null Island", "Sea", "000000", "0000000")};
    EXPECT_EQ(CsvOf(greenwich, true, false),
              "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,feature_class,"
              "matched_name,name_kind\r\n"
              "HI,Null Island,Sea,000000,0000000,0.00000,0.00000,,,,official\r\n");
    const std::string json = JsonOf(greenwich, true, false);
    EXPECT_NE(json.find("\"longitude\": 0.0,\n"), std::string::npos) << json;
    EXPECT_EQ(json.find("-0"), std::string::npos) << json;
    const std::string geo = GeoJsonOf(greenwich, false);
    EXPECT_EQ(geo.find("-0"), std::string::npos) << geo;
    EXPECT_NE(geo.find("\"coordinates\": [\n          0.0,\n          0.0\n"), std::string::npos)
        << geo;
}

}  // namespace ts
