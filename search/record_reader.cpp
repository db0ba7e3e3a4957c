/*
 * Hands out a file's records one by one as pointers into a block buffer, without copying them. A
 * source is opened first, then a reader is started on it; the first read skips the header and
 * loads a window, and later reads move a scan position through it. A window that ends inside a
 * record is replaced by one that begins with that record. A record's bytes last only until the
 * next window is loaded, since a refill overwrites or reallocates the block.
 */
#include "search/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ts {

namespace {

// The bytes [pos, pos + n) from the block buffer, refilled when needed; the
// count may be short when the file cannot give more.
int Fill(FileSource& f, int64_t pos, int n, const uint8_t*& ptr) {
    // With a block of 4096 bytes at 1000, a request for 200 bytes at 5000 ends at 5200, past 5096,
    // so the block is refilled from 5000. If the file ends at 5100, the result is 100.
    if (pos < f.blockStart || pos + n > f.blockStart + f.blockLength) {
        const int64_t size = std::max<int64_t>(f.blockSize, n);
        if (f.block.size() < static_cast<size_t>(size)) f.block.resize(size);
        f.blockStart = pos;
        f.blockLength = 0;
        while (f.blockLength < size) {
            const ssize_t got = pread(f.fd, f.block.data() + f.blockLength,
                                      size - f.blockLength, pos + f.blockLength);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            f.blockLength += got;
            f.bytesFetched += got;
        }
    }
    ptr = f.block.data() + (pos - f.blockStart);
    return static_cast<int>(std::clamp<int64_t>(f.blockStart + f.blockLength - pos, 0, n));
}

}  // namespace

bool OpenSource(FileSource& f, const std::string& path) {
    f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return false;
    struct stat st {};
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        CloseSource(f);
        return false;
    }
    f.length = st.st_size;
    f.position = 0;
    f.blockStart = 0;
    f.blockLength = 0;
    return true;
}

void CloseSource(FileSource& f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    f.blockLength = 0;
}

int ReadBytes(FileSource& f, uint8_t* dst, int n) {
    // Reads past the block buffer, straight into dst. The position moves by what was really read,
    // so a short count means end of file or an error.
    int got = 0;
    while (got < n) {
        const ssize_t r = pread(f.fd, dst + got, n - got, f.position + got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<int>(r);
    }
    f.bytesFetched += got;
    f.position += got;
    return got;
}

void StartReader(RecordReader& r, FileSource& f) {
    r = RecordReader{};
    r.file = &f;
}

bool ReadRecord(RecordReader& r, Record& out) {
    auto loadWindow = [&] {
        const int n = static_cast<int>(std::min<int64_t>(WindowSize, r.bytesLeft));
        const uint8_t* p = nullptr;
        const int got = n > 0 ? Fill(*r.file, r.file->position, n, p) : 0;
        r.window = p;
        r.windowLength = got;
        r.file->position += got;
        r.bytesLeft -= got;
        r.scan = 0;
        r.fresh = true;
    };
    if (!r.loaded) {
        // Set before anything can fail, so the header is skipped once.
        r.loaded = true;
        r.bytesLeft = r.file->length - HeaderSize;
        if (r.bytesLeft <= 0) return false;
        r.file->position = HeaderSize;
        loadWindow();
    }
    for (;;) {
        const uint8_t* begin = r.window + r.scan;
        const int avail = r.windowLength - r.scan;
        const auto* sep =
            avail > 0 ? static_cast<const uint8_t*>(std::memchr(begin, 0xFF, avail)) : nullptr;
        if (sep) {
            const int s = static_cast<int>(sep - r.window);
            if (r.mode == ReaderMode::CountyName) {
                out.data = begin;
                out.length = s - r.scan;
                r.scan = s + 1;
                r.fresh = false;
                return true;
            }
            // The separator and its seven data bytes must all lie in the window: with the
            // separator at 106, byte 113 must be there too.
            if (s + 7 < r.windowLength) {
                out.data = begin;
                out.length = s + 8 - r.scan;
                r.scan = s + 8;
                r.fresh = false;
                return true;
            }
        }
        // No complete record left in this window.
        if (r.fresh) return false;
        // Gives the unfinished tail back, so that the next window starts at the record's first
        // byte.
        r.file->position -= avail;
        r.bytesLeft += avail;
        // The shortest place record, an empty name with its separator and
        // data bytes, is 8 bytes: fewer left cannot hold one.
        if (r.bytesLeft < 8) return false;
        loadWindow();
    }
}

}  // namespace ts
