#pragma once
// Position arithmetic: typed coordinates checked and normalised, the centre
// and box of a proximity search, the box pre-test and the distance test.
// Positions are whole minutes of arc, north latitude and west longitude;
// a latitude south of the equator is negative (its stored form is in
// search/state_file_format.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "records/position.h"
#include "records/state_file_format.h"

namespace ts {

struct SearchCenter {
    int16_t latitude = 0;
    int16_t longitude = 0;
    // The centre as typed, to the second: degrees north and west. The
    // distance is measured from here, the box around the minutes above.
    double exactLatitude = 0;
    double exactLongitude = 0;
};

struct SearchBox {
    int16_t south = 0, north = 0, east = 0, west = 0;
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
// RoundedMinutes and LatitudeMinutes: records/position.h.
// The distance test over a record's six coordinate bytes: the place's
// minutes inside the box (a cheap first filter that never drops a place in
// range), then its great-circle distance from the centre, squared, at most
// radiusSquared (square miles).
bool WithinRadius(const uint8_t* coordinateBytes, const SearchCenter& center, const SearchBox& box,
                  int radiusSquared);
// Great-circle distance in miles on a sphere of 3958.8 miles, between two
// points in degrees (both longitudes east or both west).
// A place's decimal degrees (north, east positive) from its position bytes.
void DecimalDegrees(const uint8_t* position, double& latitude, double& longitude);

double GreatCircleMiles(double lat1, double lon1, double lat2, double lon2);
// Degrees of a position's degree, minute and second bytes.
double DegreesOf(int degrees, int minutes, int seconds);

}  // namespace ts
