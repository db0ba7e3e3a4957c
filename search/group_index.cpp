/*
 * Builds and reads a small table that tells, for each possible first byte of a name, where in a
 * sorted state file its records start. The builder walks the file's bytes once and returns the
 * table as a string, stamped with the file's size and modification time. The reader takes one
 * entry straight from its fixed place and refuses it unless both stamps match the state file the
 * caller has.
 */
#include "search/group_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "search/state_file_format.h"

namespace ts {

namespace {

constexpr char Magic[8] = {'T', 'W', 'S', 'I', 'D', 'X', '1', '\n'};
constexpr int Entries = 256;
constexpr int64_t IndexSize = 8 + 8 + 8 + Entries * 16;

// Low byte first whatever the host's order; the shift is done unsigned so that a negative value
// keeps its bits.
void PutInt64(std::string& out, int64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF));
}

int64_t GetInt64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}

}  // namespace

std::string GroupIndexPath(const std::string& stateFilePath) {
    return stateFilePath + ".idx";
}

std::string GroupIndexBytes(const std::string& bytes, int64_t mtimeSeconds) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    std::string out(Magic, sizeof Magic);
    PutInt64(out, size);
    PutInt64(out, mtimeSeconds);
    // Pass the header and the county table.
    int64_t at = HeaderSize;
    const int counties =
        size >= 2
            ? (static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8))
            : 0;
    for (int i = 0; i < counties && at < size; ++i) {
        const size_t sep = bytes.find(static_cast<char>(RecordSeparator), static_cast<size_t>(at));
        at = sep == std::string::npos ? size : static_cast<int64_t>(sep) + 1;
    }
    // The first record of each first byte, in the order the file is sorted.
    GroupEntry entries[Entries];
    // An entry holds the first record whose first byte is at least its own number. With B (66) at
    // 500 and then D (68) at 540, entries 0 to 66 get {500, 500}, 67 and 68 get {540, 500}.
    int next = 0;  // entries below next are filled
    int64_t previous = at;
    while (at < size) {
        const size_t sep = bytes.find(static_cast<char>(RecordSeparator), static_cast<size_t>(at));
        // A record whose data bytes run past the end is left out, and the walk stops there.
        if (sep == std::string::npos || static_cast<int64_t>(sep) + PlaceDataBytes >= size)
            break;
        // An empty name gives -1, which fills no entry.
        const int first =
            static_cast<int64_t>(sep) == at ? -1 : static_cast<unsigned char>(bytes[at]);
        while (next <= first) entries[next++] = {at, previous};
        previous = at;
        // The data bytes are skipped by count, since a separator value among them ends nothing.
        at = static_cast<int64_t>(sep) + 1 + PlaceDataBytes;
    }
    while (next < Entries) entries[next++] = {at, previous};
    for (const GroupEntry& e : entries) {
        PutInt64(out, e.start);
        PutInt64(out, e.previous);
    }
    return out;
}

bool ReadGroupEntry(const std::string& indexPath, int64_t fileSize, int64_t mtimeSeconds,
                    int initial, GroupEntry& entry) {
    if (initial < 0 || initial >= Entries)
        return false;
    const int fd = open(indexPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    unsigned char head[24], e[16];
    auto readAt = [&](unsigned char* dst, size_t n, off_t at) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = pread(fd, dst + got, n - got, at + static_cast<off_t>(got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    // Entry 65 lies at 24 + 16 * 65 = 1064.
    const bool ok = readAt(head, sizeof head, 0) && std::memcmp(head, Magic, sizeof Magic) == 0 &&
                    GetInt64(head + 8) == fileSize && GetInt64(head + 16) == mtimeSeconds &&
                    readAt(e, sizeof e, 24 + 16 * initial);
    close(fd);
    if (!ok)
        return false;
    // The entry is written before its range check, so it counts only when true is returned.
    entry.start = GetInt64(e);
    entry.previous = GetInt64(e + 8);
    return entry.previous <= entry.start && entry.start <= fileSize && entry.previous >= HeaderSize;
}

}  // namespace ts
