#include "search/coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "search/match_record.h"
#include "records/state_file_format.h"

namespace ts {

namespace {

int64_t Part(std::string_view text, size_t pos, size_t len) {
    if (pos >= text.size())
        return 0;
    return LenientNumber(text.substr(pos, len));
}

bool HasMinus(std::string_view text, size_t pos, size_t len) {
    return pos < text.size() && text.substr(pos, len).find('-') != std::string_view::npos;
}

}  // namespace

bool CoordinateAccepted(std::string_view text, int fullLength) {
    const int n = static_cast<int>(text.size());
    bool ok = fullLength == 6 ? (n == 6 || n == 4) : (n == 7 || n == 5 || n == 6 || n == 4);
    if (!ok)
        return false;
    // Only digits: a letter read as a digit's end would move the centre unseen.
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const size_t degreeDigits = (n == 7 || n == 5) ? 3 : 2;
    const int64_t degrees = Part(text, 0, degreeDigits);
    if (degrees < 0 || degrees > (fullLength == 6 ? 90 : 180))
        ok = false;
    // A minus sign in the minutes or seconds is no position either.
    if (Part(text, degreeDigits, 2) > 59 || HasMinus(text, degreeDigits, 2))
        ok = false;
    if ((n == 6 || n == 7) && (Part(text, n - 2, 2) > 59 || HasMinus(text, n - 2, 2)))
        ok = false;
    // The pole is the northernmost latitude: 90 degrees with nothing more.
    if (fullLength == 6 && degrees == 90 && LenientNumber(text.substr(2)) != 0)
        ok = false;
    return ok;
}

std::string NormaliseCoordinate(std::string_view text, int fullLength) {
    std::string out(text);
    if (out.size() < 6)
        out += "00";
    if (fullLength == 7 && out.size() < 7)
        out = "0" + out;
    return out;
}

namespace {

constexpr double EarthRadiusMiles = 3958.8;
constexpr double Pi = 3.14159265358979323846;
// A minute of arc along a meridian: 1.1515 miles.
constexpr double MilesPerMinute = EarthRadiusMiles * Pi / (180.0 * 60.0);

double Radians(double d) {
    return d * Pi / 180.0;
}

// The half height and half width of the box, in minutes. The box holds every
// place within the radius: the great-circle reach, plus a minute for the
// centre and the places being rounded to whole minutes, and never less than
// the reach of the older flat test (radius minutes up and down, radius over
// the latitude factor of its northern edge east and west).
void BoxReach(int centreLatitude, int searchRadius, int& halfHeight, int& halfWidth) {
    halfHeight = std::max(searchRadius,
                          static_cast<int>(std::ceil(searchRadius / MilesPerMinute + 1.0)));
    // The edge nearer a pole: the northern one north of the equator.
    const int north = std::abs(centreLatitude) + halfHeight;
    const double factor = (90.0 - north / 60.0) / 90.0;
    const double cosine = std::cos(Radians(std::min(north, 89 * 60) / 60.0));
    const double flat = factor > 0 ? searchRadius / factor : 32767.0;
    const double round = searchRadius / (MilesPerMinute * cosine) + 1.0;
    const double reach = std::max(flat, round);
    halfWidth = reach < 32767.0 ? static_cast<int>(std::ceil(reach)) : 32767;
}

}  // namespace

double DegreesOf(int degrees, int minutes, int seconds) {
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

void SetSearchCenter(std::string_view t, int searchRadius, SearchCenter& center, SearchBox& box) {
    const int latDegrees = static_cast<int>(Part(t, 0, 2)), latMinutes = static_cast<int>(Part(t, 2, 2)),
              latSeconds = static_cast<int>(Part(t, 4, 2));
    const int lonDegrees = static_cast<int>(Part(t, 8, 3)), lonMinutes = static_cast<int>(Part(t, 11, 2)),
              lonSeconds = static_cast<int>(Part(t, 13, 2));
    const bool south = t.size() > 6 && t[6] == 'S';
    const int latitude = RoundedMinutes(latDegrees, latMinutes, latSeconds);
    center.latitude = static_cast<int16_t>(south ? -latitude : latitude);
    center.longitude = static_cast<int16_t>(RoundedMinutes(lonDegrees, lonMinutes, lonSeconds));
    center.exactLatitude = DegreesOf(latDegrees, latMinutes, latSeconds) * (south ? -1 : 1);
    center.exactLongitude = DegreesOf(lonDegrees, lonMinutes, lonSeconds);
    int halfHeight = 0, halfWidth = 0;
    BoxReach(center.latitude, searchRadius, halfHeight, halfWidth);
    box.south = static_cast<int16_t>(std::max(-32768, center.latitude - halfHeight));
    box.north = static_cast<int16_t>(std::min(32767, center.latitude + halfHeight));
    box.east = static_cast<int16_t>(std::max(-32768, center.longitude - halfWidth));
    box.west = static_cast<int16_t>(std::min(32767, center.longitude + halfWidth));
}

bool BoxOverlaps(const SearchBox& box, const StateLimits& l) {
    return box.south < l.NorthLimit && l.SouthLimit < box.north && l.EastLimit < box.west &&
           box.east < l.WestLimit;
}

double GreatCircleMiles(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = Radians(lat1), p2 = Radians(lat2);
    const double dp = p2 - p1, dl = Radians(lon2 - lon1);
    const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * EarthRadiusMiles * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

bool WithinRadius(const uint8_t* b, const SearchCenter& center, const SearchBox& box,
                  int radiusSquared) {
    const DecodedPosition p = DecodePosition(b);
    const int lat = LatitudeMinutes(b);
    const int lon = RoundedMinutes(p.LongitudeDegrees, p.LongitudeMinutes, p.LongitudeSeconds);
    if (lat < box.south || lat > box.north || lon < box.east || lon > box.west)
        return false;
    const double miles =
        GreatCircleMiles(center.exactLatitude, center.exactLongitude, p.Latitude, p.West);
    return miles * miles <= static_cast<double>(radiusSquared);
}

void DecimalDegrees(const uint8_t* p, double& latitude, double& longitude) {
    const DecodedPosition d = DecodePosition(p);
    latitude = d.Latitude;
    longitude = d.Longitude;
}

}  // namespace ts
