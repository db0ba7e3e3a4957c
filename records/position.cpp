/*
 * Turns the six stored bytes into signed decimal degrees or whole minutes, and seconds of arc back
 * into bytes. Decoding checks no ranges, so damaged bytes still give numbers; PositionInRange is
 * the separate test for them. Both encoders share one splitter and differ in their upper limit and
 * the south bit.
 */
#include "records/position.h"

#include "records/state_file_format.h"

namespace ts {

DecodedPosition DecodePosition(const uint8_t* b) {
    DecodedPosition p;
    p.South = (b[LatitudeDegreesAt] & SouthLatitudeBit) != 0;
    p.LatitudeDegrees = b[LatitudeDegreesAt] & ~SouthLatitudeBit;
    p.LatitudeMinutes = b[LatitudeMinutesAt];
    p.LatitudeSeconds = b[LatitudeSecondsAt];
    p.LongitudeDegrees = b[LongitudeDegreesAt];
    p.LongitudeMinutes = b[LongitudeMinutesAt];
    p.LongitudeSeconds = b[LongitudeSecondsAt];
    p.Latitude = p.LatitudeDegrees + p.LatitudeMinutes / 60.0 + p.LatitudeSeconds / 3600.0;
    if (p.South)
        p.Latitude = -p.Latitude;
    // 215 15 0 gives West 215.25 and so Longitude 144.75; exactly 180 stays -180.
    p.West = p.LongitudeDegrees + p.LongitudeMinutes / 60.0 + p.LongitudeSeconds / 3600.0;
    // Stored west; a place beyond 180 west lies east of 180.
    p.Longitude = p.West <= 180.0 ? -p.West : 360.0 - p.West;
    return p;
}

// The longitude degrees go untested because each value of that byte is allowed.
bool PositionInRange(const uint8_t* b) {
    const int latitude = b[LatitudeDegreesAt] & ~SouthLatitudeBit;
    return b[LatitudeMinutesAt] < 60 && b[LatitudeSecondsAt] < 60 &&
           b[LongitudeMinutesAt] < 60 && b[LongitudeSecondsAt] < 60 &&
           (latitude < 90 ||
            (latitude == 90 && b[LatitudeMinutesAt] == 0 && b[LatitudeSecondsAt] == 0));
}

// Exactly 30 seconds rounds down: 14 16 30 gives 856, 14 16 31 gives 857.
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
    const DecodedPosition p = DecodePosition(b);
    const int minutes = RoundedMinutes(p.LatitudeDegrees, p.LatitudeMinutes, p.LatitudeSeconds);
    // The sign goes on after rounding, so north and south round alike by magnitude.
    return p.South ? -minutes : minutes;
}

namespace {

// The limit most is itself accepted, and out is left untouched on failure. 51401 seconds splits
// into 14, 16, 41.
bool EncodeSeconds(long seconds, long most, uint8_t out[3]) {
    if (seconds < 0 || seconds > most)
        return false;
    out[0] = static_cast<uint8_t>(seconds / 3600);
    out[1] = static_cast<uint8_t>(seconds / 60 % 60);
    out[2] = static_cast<uint8_t>(seconds % 60);
    return true;
}

}  // namespace

bool EncodeLatitude(long seconds, bool south, uint8_t out[3]) {
    if (!EncodeSeconds(seconds, 90L * 3600, out))
        return false;
    // South of the equator the degrees byte gets its high bit.
    if (south && seconds > 0)
        out[0] |= SouthLatitudeBit;
    return true;
}

bool EncodeLongitude(long westSeconds, uint8_t out[3]) {
    // The degrees are one byte: 255 west (105 east) the farthest.
    return EncodeSeconds(westSeconds, 256L * 3600 - 1, out);
}

}  // namespace ts
