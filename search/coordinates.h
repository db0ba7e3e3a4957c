#pragma once
// Position arithmetic: typed coordinates checked and normalised, the centre
// and box of a proximity search, the box pre-test and the distance test.
// Positions are whole minutes of arc, north latitude and west longitude;
// a latitude south of the equator is negative (its stored form is in
// search/state_file_format.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

struct SearchCenter {
    int16_t latitude = 0;
    int16_t longitude = 0;
};

struct SearchBox {
    int16_t south = 0, north = 0, east = 0, west = 0;
};

struct StateLimits {
    int16_t NorthLimit = 0, SouthLimit = 0, EastLimit = 0, WestLimit = 0;
};

// The checks of a typed coordinate: fullLength is 6 for a latitude, 7 for a
// longitude.
bool CoordinateAccepted(std::string_view text, int fullLength);
std::string NormaliseCoordinate(std::string_view text, int fullLength);

// Reads a CoordinateText (ddmmssN dddmmssW, or ddmmssS) into the centre and its box.
void SetSearchCenter(std::string_view coordinateText, int searchRadius, SearchCenter& center,
                     SearchBox& box);
// The state can hold a match only when its limits overlap the box, strictly.
bool BoxOverlaps(const SearchBox& box, const StateLimits& limits);
// Degrees, minutes and seconds rounded to whole minutes: above 30 seconds
// rounds up.
int RoundedMinutes(int degrees, int minutes, int seconds);
// A record's latitude so rounded, negative south of the equator.
int LatitudeMinutes(const uint8_t* coordinateBytes);
// The distance test over a record's six coordinate bytes.
bool WithinRadius(const uint8_t* coordinateBytes, const SearchCenter& center, int radiusSquared);
// The distance value itself, in single precision as the test defines it.
float DistanceValue(int placeLat, int placeLon, const SearchCenter& center);

}  // namespace ts
