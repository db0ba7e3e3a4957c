#include "records/group_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/unique_fd.h"
#include "records/little_endian.h"
#include "records/state_file_format.h"
#include "records/state_header.h"

namespace ts {

namespace {

// The second layout: the first named its file by size and modification time
// as well, and is not read (a file of that layout is simply not used).
constexpr char Magic[8] = {'T', 'W', 'S', 'I', 'D', 'X', '2', '\n'};
constexpr int HeadBytes = 8 + 8;
constexpr int EntryBytes = 16;

void PutInt64(std::string& out, int64_t v) {
    PutLittleEndian(out, static_cast<uint64_t>(v), 8);
}

int64_t GetInt64(const unsigned char* p) {
    return static_cast<int64_t>(GetLittleEndian(p, 8));
}

bool ReadFully(int fd, unsigned char* dst, size_t n, off_t at) {
    return PreadFully(fd, dst, n, at) == static_cast<ssize_t>(n);
}

// First byte of a place record's name; an empty name counts as -1, as the
// search counts it.
int Initial(const Record& r) {
    return r.NameLength() > 0 ? r.data[0] : -1;
}

// The bytes before a place record the checks look at: the separator that
// ends the record before it and the 7 bytes before that separator.
constexpr int Before = ShortestPlaceRecord + PlaceDataBytes;

// Whether the bytes show that a record begins at b, given that the reader's
// reading covers the bytes from `from` on and b lies past its first record:
// a separator ends the bytes before b, and that separator is no data byte,
// since no separator stands in the 7 bytes before it (a record's data bytes
// follow its separator). Bytes before from do not count: no record of that
// reading begins there. at(x) is the byte at offset x.
template <typename At>
bool ShownBoundary(At at, int64_t from, int64_t b) {
    if (b < from + ShortestPlaceRecord || at(b - ShortestPlaceRecord) != RecordSeparator)
        return false;
    for (int64_t x = std::max(from, b - Before); x < b - ShortestPlaceRecord; ++x)
        if (at(x) == RecordSeparator)
            return false;
    return true;
}

}  // namespace

std::string GroupIndexPath(const std::string& stateFilePath) {
    return stateFilePath + ".idx";
}

bool BuildGroupIndex(const std::string& stateFilePath, GroupIndex& index) {
    index = GroupIndex{};
    FileSource f;
    if (!OpenSource(f, stateFilePath))
        return false;
    index.fileSize = f.length;
    f.blockSize = 256 * 1024;
    // The header and the county names as the search takes them; a file the
    // search calls damaged gets no jumps.
    const StateHeader header = ReadStateHeader(f);
    if (!header.HasCounties())
        return true;
    RecordReader r;
    StartReader(r, f);
    std::vector<std::string> counties;
    if (!ReadCountyTable(r, header.CountyCount, counties))
        return true;
    Record rec;
    // Every record the reader gives, up to where it stops: an entry never
    // points past a point where reading every record would have stopped.
    std::vector<int64_t> records;
    std::vector<int> initials;
    const int64_t first = ReaderOffset(r);
    for (int64_t at = first; ReadRecord(r, rec); at = ReaderOffset(r)) {
        records.push_back(at);
        initials.push_back(Initial(rec));
    }
    records.push_back(ReaderOffset(r));  // where the reader stopped
    // Each entry's anchor: the latest record before start that the bytes
    // show to be one (the first record needs no showing), near enough that
    // the bytes from it to start fit in a window.
    std::string bytes(static_cast<size_t>(f.length), '\0');
    const int64_t have =
        std::max<ssize_t>(0, PreadFully(f.fd, bytes.data(), static_cast<size_t>(f.length), 0));
    auto at = [&](int64_t x) { return x < have ? static_cast<uint8_t>(bytes[x]) : 0; };
    auto anchor = [&](size_t i) {
        for (size_t j = i; j-- > 0;) {
            if (records[i] - records[j] + Before + 1 > WindowSize)
                break;
            if (j == 0 || ShownBoundary(at, first, records[j]))
                return records[j];
        }
        return records[i - 1];
    };
    int next = 0;  // entries below next are filled
    for (size_t i = 0; i < records.size(); ++i) {
        const int initial = i + 1 < records.size() ? initials[i] : GroupEntries - 1;
        if (next > initial)
            continue;
        const GroupEntry e{records[i], i == 0 ? records[i] : anchor(i)};
        while (next <= initial) index.entries[next++] = e;
    }
    return true;
}

std::string GroupIndexBytes(const GroupIndex& index) {
    std::string out(Magic, sizeof Magic);
    PutInt64(out, index.fileSize);
    for (const GroupEntry& e : index.entries) {
        PutInt64(out, e.start);
        PutInt64(out, e.anchor);
    }
    return out;
}

bool ReadGroupEntry(const std::string& indexPath, int64_t fileSize, int initial,
                    GroupEntry& entry) {
    if (initial < 0 || initial >= GroupEntries)
        return false;
    const int fd = open(indexPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    unsigned char head[HeadBytes], e[EntryBytes];
    const bool ok = ReadFully(fd, head, sizeof head, 0) &&
                    std::memcmp(head, Magic, sizeof Magic) == 0 && GetInt64(head + 8) == fileSize &&
                    ReadFully(fd, e, sizeof e, HeadBytes + EntryBytes * initial);
    close(fd);
    if (!ok)
        return false;
    entry.start = GetInt64(e);
    entry.anchor = GetInt64(e + 8);
    return true;
}

namespace {

// The bytes lo..hi from the window or the block the reader holds, or read
// into copy when the reader would otherwise read at least a whole window
// before reaching start, so that looking never costs more than it saves;
// nullptr when they are not to be had.
const uint8_t* BytesToLookAt(RecordReader& r, int64_t lo, int64_t hi, int64_t start,
                             uint8_t (&copy)[WindowSize]) {
    FileSource& f = *r.file;
    const int64_t windowStart = f.position - r.windowLength;
    if (lo >= windowStart && hi <= f.position)
        return r.window + (lo - windowStart);
    // Already fetched with the block the window lies in.
    if (lo >= f.blockStart && hi <= f.blockStart + f.blockLength)
        return f.block.data() + (lo - f.blockStart);
    if (start < f.position + WindowSize)
        return nullptr;
    const int n = static_cast<int>(hi - lo);
    const int got = static_cast<int>(std::max<ssize_t>(0, PreadFully(f.fd, copy, n, lo)));
    f.bytesFetched += got;
    return got < n ? nullptr : copy;
}

}  // namespace

bool JumpToGroupStart(RecordReader& r, int initial, const GroupEntry& entry) {
    if (!r.file || !r.loaded || r.ended || r.mode != ReaderMode::Place || initial < 0 ||
        initial >= GroupEntries)
        return false;
    const FileSource& f = *r.file;
    const int64_t from = ReaderOffset(r);
    const int64_t start = entry.start;
    // An anchor behind the reader is replaced by the reader's next record,
    // which is one of its records without showing.
    const int64_t anchor = std::max(entry.anchor, from);
    if (start <= from || start > f.length || start - anchor < ShortestPlaceRecord)
        return false;
    // The bytes looked at: those the anchor is shown by, from it to start,
    // and the first byte at start; at most a window of them.
    const int64_t lo = anchor == from ? from : std::max(from, anchor - Before);
    const int64_t hi = start < f.length ? start + 1 : start;
    if (hi - lo > WindowSize)
        return false;
    uint8_t copy[WindowSize];
    const uint8_t* bytes = BytesToLookAt(r, lo, hi, start, copy);
    if (!bytes)
        return false;
    auto at = [&](int64_t x) { return bytes[x - lo]; };
    if (anchor != from && !ShownBoundary(at, from, anchor))
        return false;
    // Read on from the anchor as the reader reads, every record fits (it
    // lies within a window's bytes), begins below the initial, and the last
    // ends exactly at start.
    for (int64_t b = anchor; b < start;) {
        if (start - b < ShortestPlaceRecord)
            return false;
        const void* sep = std::memchr(bytes + (b - lo), RecordSeparator,
                                      static_cast<size_t>(start - ShortestPlaceRecord + 1 - b));
        if (!sep)
            return false;
        const int64_t s = lo + (static_cast<const uint8_t*>(sep) - bytes);
        if ((s > b ? at(b) : -1) >= initial)
            return false;
        b = s + ShortestPlaceRecord;
        if (b > start)
            return false;
    }
    // The record at start begins at the initial or above, or the file ends there.
    if (start < f.length && (at(start) == RecordSeparator || at(start) < initial))
        return false;
    SeekReader(r, start);
    return true;
}

}  // namespace ts
