#pragma once
// The six position bytes of a place record, and the one encoder and decoder
// of them. Latitude degrees, minutes and seconds, then longitude degrees,
// minutes and seconds, west (a longitude east of 180 is stored as 360 less
// its east degrees: Guam's 144 45 E is 215 15 W). A latitude south of the
// equator sets the high bit of its degrees byte (SouthLatitudeBit: American
// Samoa's 14 16 41 S is 142, 16, 41).
//
//   Offset  Size  Meaning
//        0     1  latitude degrees (0-90), the south bit above them
//        1     1  latitude minutes (0-59)
//        2     1  latitude seconds (0-59)
//        3     1  longitude degrees west (0-255)
//        4     1  longitude minutes (0-59)
//        5     1  longitude seconds (0-59)
//
// Bytes out of these ranges (or a latitude past 90 00 00) are no position:
// the record is damaged (PositionInRange), and no search shows it.
#include <cstdint>

namespace ts {

constexpr int PositionBytes = 6;
enum PositionOffset : int {
    LatitudeDegreesAt = 0,
    LatitudeMinutesAt = 1,
    LatitudeSecondsAt = 2,
    LongitudeDegreesAt = 3,
    LongitudeMinutesAt = 4,
    LongitudeSecondsAt = 5,
};

// A position as its bytes give it: the one decoder of the stored form,
// which the match line, the formats, the maps, the resolver and the
// distance measures all use.
struct DecodedPosition {
    bool South = false;  // the latitude's hemisphere
    int LatitudeDegrees = 0, LatitudeMinutes = 0, LatitudeSeconds = 0;
    int LongitudeDegrees = 0, LongitudeMinutes = 0, LongitudeSeconds = 0;  // west
    double Latitude = 0;   // decimal degrees, north positive
    double Longitude = 0;  // decimal degrees, east positive
    double West = 0;       // decimal degrees west as stored (0 to 256)
};
DecodedPosition DecodePosition(const uint8_t* position);

// Whether the bytes are a position: every minute and second below 60, the
// latitude at most 90 degrees.
bool PositionInRange(const uint8_t* position);

// Degrees, minutes and seconds rounded to whole minutes: above 30 seconds
// rounds up (the minutes of the header's limits and of the distance test's box).
int RoundedMinutes(int degrees, int minutes, int seconds);
// A record's latitude so rounded, negative south of the equator.
int LatitudeMinutes(const uint8_t* position);

// The three latitude bytes of seconds of arc north or south; false past 90
// degrees or below 0.
bool EncodeLatitude(long seconds, bool south, uint8_t out[3]);
// The three longitude bytes of seconds of arc west (up to 255 59 59: the
// degrees are one byte); false beyond them.
bool EncodeLongitude(long westSeconds, uint8_t out[3]);

}  // namespace ts
