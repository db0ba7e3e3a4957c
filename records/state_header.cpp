#include "records/state_header.h"

#include <algorithm>
#include <cstring>

#include "records/little_endian.h"

namespace ts {

StateHeader DecodeStateHeader(const uint8_t* bytes, int got) {
    StateHeader h;
    h.BytesRead = std::clamp(got, 0, HeaderSize);
    std::memcpy(h.Bytes, bytes, static_cast<size_t>(h.BytesRead));
    const auto word = static_cast<uint16_t>(HeaderWord(h.Bytes, CountyCountAt));
    h.CountyCount = h.BytesRead >= 2 ? CountyCountOf(word) : 0;
    h.Southern = h.BytesRead >= 2 && (word & SouthernFileBit) != 0;
    h.Limits = {HeaderWord(h.Bytes, NorthLimitAt), HeaderWord(h.Bytes, SouthLimitAt),
                HeaderWord(h.Bytes, EastLimitAt), HeaderWord(h.Bytes, WestLimitAt)};
    return h;
}

StateHeader ReadStateHeader(FileSource& f) {
    uint8_t bytes[HeaderSize] = {};
    const int got = ReadBytes(f, bytes, HeaderSize);
    return DecodeStateHeader(bytes, got);
}

void PutStateHeader(std::string& out, int countyCount, const StateLimits& limits,
                    bool southern) {
    // The words in the order of their offsets.
    static_assert(CountyCountAt == 0 && NorthLimitAt == 2 && SouthLimitAt == 4 &&
                  EastLimitAt == 6 && WestLimitAt == 8);
    const auto word = [](int v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
    PutLittleEndian(out, word(countyCount | (southern ? SouthernFileBit : 0)), 2);
    PutLittleEndian(out, word(limits.NorthLimit), 2);
    PutLittleEndian(out, word(limits.SouthLimit), 2);
    PutLittleEndian(out, word(limits.EastLimit), 2);
    PutLittleEndian(out, word(limits.WestLimit), 2);
}

bool ReadCountyTable(RecordReader& reader, int count, std::vector<std::string>& table) {
    reader.mode = ReaderMode::CountyName;
    table.assign(1, std::string());
    for (int i = 1; i <= count; ++i) {
        Record r;
        if (!ReadRecord(reader, r)) {
            table.assign(1, std::string());
            return false;
        }
        table.emplace_back(reinterpret_cast<const char*>(r.data), r.length);
    }
    reader.mode = ReaderMode::Place;
    return true;
}

}  // namespace ts
