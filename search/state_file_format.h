#pragma once
// The layout of a state file, shared by the reader and the writer. A 10-byte
// header of five little-endian words (county count, north, south, east and
// west limits in minutes), the county names each ended by 0xFF, then the
// place records: name, 0xFF, county number, six position bytes.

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

}  // namespace ts
