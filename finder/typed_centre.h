#pragma once
// The centre a search around a point is given on the command line (near,
// nearest): each coordinate in any form the finder takes, and the one point
// both measure their distances and bearings from.
#include <string>

namespace ts {

struct TypedCoordinate {
    // Normalised ddmmss: 6 digits of latitude (an S after a south one), 7 of
    // west longitude (beyond 180: east of 180), as the search box takes it.
    std::string ddmmss;
    // The same point in decimal degrees, north and east positive: the
    // centre to the second, which every distance and bearing is measured
    // from, whatever form was typed.
    double degrees = 0;
};

// One typed coordinate: the ddmmss forms (394425, 3944, 1045903, 10459),
// the same with the hemisphere after them as the lines print them (141641S,
// 2151504W for Guam's 144 degrees east), decimal degrees (39.7403,
// -104.9842, 39.7403N) or whole degrees (39, -89: a number too short to be
// ddmm). False with the message naming the text as typed (guarded: no byte
// of it drives a terminal) and why.
bool ReadTypedCoordinate(const std::string& typed, bool latitude, TypedCoordinate& out,
                         std::string& message);

}  // namespace ts
