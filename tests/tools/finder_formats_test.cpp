#include "tools/finder_formats.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Decimal degrees become the ddmmss text; ddmmss passes as it is; bad texts
// are refused with a reason.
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
        {"-39.5", true, nullptr},        {"39.5S", true, nullptr},
        {"91.0", true, nullptr},         {"-181.5", false, nullptr},
        {"39.7x", true, nullptr},        {"104.9W", true, nullptr},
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
}

}  // namespace ts
