#pragma once
// The one reader of a state file's head: the 10-byte header of five signed
// little-endian words, and the county table after it. The search, the
// every-place pass, the group index, the side files and tws-find's check of
// a centre all decode the head here.
#include <cstdint>
#include <string>
#include <vector>

#include "records/little_endian.h"
#include "records/position.h"
#include "records/record_reader.h"
#include "records/state_file_format.h"

namespace ts {

// Where each word of the header stands.
enum StateHeaderOffset : int {
    CountyCountAt = 0,
    NorthLimitAt = 2,
    SouthLimitAt = 4,
    EastLimitAt = 6,
    WestLimitAt = 8,
};

// Where the data bytes of a place record (after its separator) hold the
// county number and the position.
constexpr int PlaceCountyAt = 0;
constexpr int PlacePositionAt = 1;

static_assert(WestLimitAt + 2 == HeaderSize, "the header is five words");
static_assert(PlacePositionAt + PositionBytes == PlaceDataBytes,
              "the data bytes are the county number and the position");
static_assert(ShortestPlaceRecord == 1 + PlaceDataBytes, "a separator before the data bytes");
static_assert(PlaceNameWidth + ShortestPlaceRecord <= WindowSize,
              "the longest record fits a reading window");
static_assert(CountyNameWidth + 1 <= WindowSize, "the longest county name fits a window");
static_assert(WindowSize % 64 == 0, "a window is whole 64-byte words of the scan's masks");
static_assert(MaxCounties <= 255, "a county number is one byte");

struct StateHeader {
    uint8_t Bytes[HeaderSize] = {};  // as read; the side files check them
    int BytesRead = 0;
    // The count without the southern mark (CountyCountOf): zero when its two
    // bytes were not there to read; zero or below is a damaged file.
    int CountyCount = 0;
    // The count word's mark: the file holds places south of the equator.
    bool Southern = false;
    StateLimits Limits;

    // Whether the header names a county table to read.
    bool HasCounties() const { return BytesRead >= 2 && CountyCount > 0; }
};

// One signed little-endian word of the header.
inline int16_t HeaderWord(const uint8_t* header, int at) {
    return static_cast<int16_t>(GetLittleEndian(header + at, 2));
}

// The header from its first got bytes (at most HeaderSize); what was not
// there reads as zeros.
StateHeader DecodeStateHeader(const uint8_t* bytes, int got);

// The header read from the start of the file.
StateHeader ReadStateHeader(FileSource& f);

// The header's bytes as the builder writes them.
void PutStateHeader(std::string& out, int countyCount, const StateLimits& limits,
                    bool southern = false);

// The county names that open a state file's records, into table (entry 0
// unused), the reader left at the first place record; false, with the table
// emptied, when the file has fewer names than its count (a damaged file).
bool ReadCountyTable(RecordReader& reader, int count, std::vector<std::string>& table);

}  // namespace ts
