#pragma once
// Test support for the group index: a state file's place records as the
// record reader reaches them, and whether they are in first-byte order with
// no separator after the point where the reader stops (the files for which
// any index bytes must give the answers of reading every record).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "records/record_reader.h"
#include "records/state_file_format.h"

namespace ts::test {

struct ReaderView {
    bool searched = false;         // the search reads place records at all
    std::vector<int64_t> records;  // offsets of the place records, in order
    std::vector<int> initials;     // their first bytes, -1 for an empty name
    int64_t stop = 0;              // where the reader stops
    bool inOrder = true;           // initials never fall, no separator after the stop
};

inline ReaderView ViewAsReader(const std::string& path) {
    ReaderView v;
    FileSource f;
    if (!OpenSource(f, path))
        return v;
    uint8_t header[HeaderSize] = {};
    const int got = ReadBytes(f, header, HeaderSize);
    const int16_t counties = static_cast<int16_t>(header[0] | (header[1] << 8));
    if (got < 2 || counties <= 0)
        return v;
    RecordReader r;
    StartReader(r, f);
    Record rec;
    for (int i = 0; i < counties; ++i)
        if (!ReadRecord(r, rec))
            return v;
    v.searched = true;
    r.mode = ReaderMode::Place;
    int64_t at = ReaderOffset(r);
    while (ReadRecord(r, rec)) {
        v.records.push_back(at);
        v.initials.push_back(rec.NameLength() > 0 ? rec.data[0] : -1);
        if (v.initials.size() > 1 && v.initials.back() < v.initials[v.initials.size() - 2])
            v.inOrder = false;
        at = ReaderOffset(r);
    }
    v.stop = ReaderOffset(r);
    std::vector<uint8_t> rest(static_cast<size_t>(f.length - v.stop));
    if (!rest.empty() &&
        pread(f.fd, rest.data(), rest.size(), v.stop) != static_cast<ssize_t>(rest.size()))
        v.inOrder = false;
    for (uint8_t b : rest)
        if (b == RecordSeparator)
            v.inOrder = false;
    return v;
}

}  // namespace ts::test
