#pragma once
// The layout of a state file, shared by the reader and the writer. A 10-byte
// header of five little-endian words (county count, north, south, east and
// west limits in minutes), the county names each ended by 0xFF, then the
// place records: name, 0xFF, county number, six position bytes.
//
// The six position bytes are latitude degrees, minutes and seconds, then
// longitude degrees, minutes and seconds. Latitudes are north and longitudes
// west, without a sign, as the 50 states need. Two marks keep the places
// beyond them right:
//
// - A longitude east of 180 degrees is stored as west beyond 180: 360 less
//   the east degrees (Guam's 144 45 E is 215 15 W). The arithmetic of a
//   proximity search holds on either side, and the forms that print decimal
//   degrees turn it back into east.
// - A latitude south of the equator keeps its degrees, minutes and seconds
//   with the high bit of the degrees byte set (128 + degrees: American
//   Samoa's 14 16 41 S is 142, 16, 41). No north latitude reaches 128, so
//   the bit is never a northern place's. A file that holds a southern place
//   sets the high bit of its county count as well: read as the signed word
//   of the older format the count is negative, and a reader that knows no
//   south refuses the file as damaged (the state not searched) instead of
//   showing its places north of the equator. The header's latitude limits
//   of such a file are signed minutes, negative south.
//
// A file of northern places only has neither mark and the bytes it always had.
#include <cstdint>

namespace ts {

constexpr int HeaderSize = 10;
constexpr int WindowSize = 4096;  // the unit of the reading rules
constexpr unsigned char RecordSeparator = 0xFF;
constexpr int PlaceNameWidth = 31;   // bytes of a place name, at most
constexpr int CountyNameWidth = 30;  // bytes of a county name, at most
constexpr int PlaceDataBytes = 7;    // county number and six position bytes
// The shortest place record: an empty name, the separator and the data bytes.
constexpr int ShortestPlaceRecord = 1 + PlaceDataBytes;
// A county number is one byte; 0 is none.
constexpr int MaxCounties = 255;

// The header's limits: the extremes of the places' positions in minutes
// (RoundedMinutes), latitudes signed in a file with southern places.
struct StateLimits {
    int16_t NorthLimit = 0, SouthLimit = 0, EastLimit = 0, WestLimit = 0;
};

// The high bit of a latitude degrees byte: south of the equator.
constexpr uint8_t SouthLatitudeBit = 0x80;
// The high bit of the county count word: a file with southern places.
constexpr uint16_t SouthernFileBit = 0x8000;

// The county count of a header's first word: a marked count loses its mark;
// one beyond MaxCounties then is no count a builder writes, and gives -1 (a
// damaged file), as every negative word did before the mark.
constexpr int CountyCountOf(uint16_t word) {
    if ((word & SouthernFileBit) == 0)
        return word;
    const int count = word & ~SouthernFileBit & 0xFFFF;
    return count <= MaxCounties ? count : -1;
}

}  // namespace ts
