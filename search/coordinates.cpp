#include "search/coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "search/state_file_format.h"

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

int RoundedMinutes(int degrees, int minutes, int seconds) {
    if (seconds > 30) {
        ++minutes;
        if (minutes == 60) {
            minutes = 0;
            ++degrees;
        }
    }
    return degrees * 60 + minutes;
}

int LatitudeMinutes(const uint8_t* b) {
    const int minutes = RoundedMinutes(b[0] & ~SouthLatitudeBit, b[1], b[2]);
    return (b[0] & SouthLatitudeBit) != 0 ? -minutes : minutes;
}

void SetSearchCenter(std::string_view t, int searchRadius, SearchCenter& center, SearchBox& box) {
    auto lat =
        RoundedMinutes(static_cast<int>(Part(t, 0, 2)), static_cast<int>(Part(t, 2, 2)),
                       static_cast<int>(Part(t, 4, 2)));
    if (t.size() > 6 && t[6] == 'S')
        lat = -lat;
    const auto lon =
        RoundedMinutes(static_cast<int>(Part(t, 8, 3)), static_cast<int>(Part(t, 11, 2)),
                       static_cast<int>(Part(t, 13, 2)));
    center.latitude = static_cast<int16_t>(lat);
    center.longitude = static_cast<int16_t>(lon);
    box.south = static_cast<int16_t>(center.latitude - searchRadius);
    box.north = static_cast<int16_t>(center.latitude + searchRadius);
    // The distance test shrinks the east-west difference by the latitude
    // factor, so it accepts places up to radius / factor minutes east or west.
    // The box must reach as far, with the smallest factor it can meet: the one
    // of its edge nearer a pole.
    const double factor = (90.0 - std::max(std::abs(box.north), std::abs(box.south)) / 60.0) / 90.0;
    const int halfWidth = factor * 32767.0 > searchRadius
                              ? static_cast<int>(std::ceil(searchRadius / factor))
                              : 32767;
    box.east = static_cast<int16_t>(std::max(-32768, center.longitude - halfWidth));
    box.west = static_cast<int16_t>(std::min(32767, center.longitude + halfWidth));
}

bool BoxOverlaps(const SearchBox& box, const StateLimits& l) {
    return box.south < l.NorthLimit && l.SouthLimit < box.north && l.EastLimit < box.west &&
           box.east < l.WestLimit;
}

float DistanceValue(int placeLat, int placeLon, const SearchCenter& center) {
    const int northern = std::max<int>(placeLat, center.latitude);
    const int southern = std::min<int>(placeLat, center.latitude);
    const int western = std::max<int>(placeLon, center.longitude);
    const int eastern = std::min<int>(placeLon, center.longitude);
    // The latitude nearer a pole: the northern one north of the equator.
    const int polar = std::max(std::abs(placeLat), std::abs(static_cast<int>(center.latitude)));
    const float latitudeFactor = static_cast<float>((90.0 - polar / 60.0) / 90.0);
    const int32_t latDiff = northern - southern;
    const int32_t latSquare = latDiff * latDiff;
    const float lonDiff = static_cast<float>(western - eastern) * latitudeFactor;
    const float lonSquare = lonDiff * lonDiff;
    const float factor = 1.15f;
    return (static_cast<float>(latSquare) + lonSquare) * factor;
}

bool WithinRadius(const uint8_t* b, const SearchCenter& center, int radiusSquared) {
    const int lat = LatitudeMinutes(b);
    const int lon = RoundedMinutes(b[3], b[4], b[5]);
    return static_cast<float>(radiusSquared) >= DistanceValue(lat, lon, center);
}

}  // namespace ts
