// How the record reader works, and why.
//
// A state file is a 10-byte header, the county names each ended by a 0xFF
// separator, then the place records: the name, 0xFF, the county number and
// six position bytes. A position byte may itself be 0xFF, so a separator is
// only a 0xFF that ends a name, and a place record is told by the 7 data
// bytes that must follow its separator.
//
// The header's first word counts the county names; its high bit marks a
// file with places south of the equator, whose latitude degrees bytes carry
// their own high bit (search/state_file_format.h). The reader cuts records
// alone and knows nothing of positions: the searches take the count with
// CountyCountOf, so a reader of the older, signed count finds the marked
// file damaged rather than misread.
//
// Windows. The reading rules work on 4096-byte windows, as the file format
// was made for: the reader takes a window at the current record, cuts out
// the records that lie whole in it, and when the next record runs past the
// window's end, gives the rest of the window back (the file position moves
// back to that record's first byte) and loads the next window from there.
// A freshly loaded window that holds no whole record ends the reading: a
// stretch longer than a window without a separator is damage, and the
// records before it are what the file gives. The bytes themselves come from
// the system in larger blocks (FileSource), so a window costs no system call
// of its own; searches that stop early ask for a window at a time, those that
// read everything for 256 KB.
//
// The separator table. Each window is scanned once for its 0xFF bytes into a
// bit table (64 bytes a word, 16 at a time with SSE2), so that finding the end
// of a record is a count of trailing zeros, not a byte loop. A second table
// marks the separators that have another 0xFF up to 7 bytes before them: only
// there can a data byte be mistaken for a separator.
//
// Passing over records. A partial search looks for its key in the window as
// a whole, by the key's first two bytes, 64 bytes a word of the separator
// table, and passes over the records that end before the next occurrence
// without looking at their names (PassPlacesEndingBy). The separator bits
// shifted by 1 to 7 are the data bytes, so the search drops what it finds in
// them (a position byte that looks like an accent) by one AND a word. Where
// no separator of the stretch is crowded, every 0xFF in it is a record's end
// and the stretch goes at once; otherwise it goes record by record, with the
// same outcome.
//
// Jumps. An exact or Soundex search may start at its initial's group with
// the group index beside the file (SeekReader); the index is trusted only
// where it lands where this reader, reading from the first record, would
// itself land, so a jump never changes an answer.
#include "records/record_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/simd.h"
#include "common/unique_fd.h"

namespace ts {

namespace {

// The bytes [pos, pos + n) from the block buffer, refilled when needed; the
// count may be short when the file cannot give more.
int Fill(FileSource& f, int64_t pos, int n, const uint8_t*& ptr) {
    if (pos < f.blockStart || pos + n > f.blockStart + f.blockLength) {
        // Reading on from the block before: a search that goes on reading
        // gets larger blocks, up to LargeBlock, so that a long group costs
        // few system calls while a search that stops early reads little.
        if (f.growBlocks && f.blockLength > 0 && pos >= f.blockStart &&
            pos <= f.blockStart + f.blockLength)
            f.blockSize = std::min<int64_t>(std::max<int64_t>(f.blockSize, 2 * f.blockLength),
                                            std::max<int64_t>(f.blockSize, LargeBlock));
        const int64_t size = std::max<int64_t>(f.blockSize, n);
        if (f.block.size() < static_cast<size_t>(size))
            f.block.resize(size);
        f.blockStart = pos;
        f.blockLength = std::max<ssize_t>(
            0, PreadFully(f.fd, f.block.data(), static_cast<size_t>(size), pos));
        f.bytesFetched += f.blockLength;
    }
    ptr = f.block.data() + (pos - f.blockStart);
    return static_cast<int>(std::clamp<int64_t>(f.blockStart + f.blockLength - pos, 0, n));
}

// Marks every 0xFF of the window in the reader's bit table.
void MarkSeparators(RecordReader& r) {
    const int n = r.windowLength;
    const uint8_t* w = r.window;
    const int words = (n + 63) / 64;
    for (int k = 0; k < words; ++k) {
        const int base = k * 64;
        uint64_t bits = 0;
        if (base + 64 <= n) {
#if TOWNSCOPE_SSE2
            const __m128i ff = _mm_set1_epi8(static_cast<char>(RecordSeparator));
            for (int j = 0; j < 4; ++j) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + base + 16 * j));
                bits |= static_cast<uint64_t>(
                            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ff))))
                        << (16 * j);
            }
#else
            for (int j = 0; j < 64; ++j)
                bits |= static_cast<uint64_t>(w[base + j] == RecordSeparator) << j;
#endif
        } else {
            for (int j = 0; base + j < n; ++j)
                bits |= static_cast<uint64_t>(w[base + j] == RecordSeparator) << j;
        }
        r.separators[k] = bits;
    }
    // Separators with another 0xFF up to 7 bytes before them: found once per
    // window, so that passing over records needs no second look at the bytes.
    // The bits shifted by 1 to 7 come in three doublings; those shifted past
    // a word's end are the low bits up to the highest one carried over.
    uint64_t carry = 0;
    for (int k = 0; k < words; ++k) {
        const uint64_t bits = r.separators[k];
        uint64_t near = (bits << 1) | (bits << 2);
        near |= near << 2;
        near |= near << 3;
        r.crowded[k] = bits & (near | carry);
        uint64_t top = bits >> 57;
        top |= top >> 1;
        top |= top >> 2;
        carry = top | (top >> 4);
    }
}

// The index of the first separator at or after from, or -1.
inline int NextSeparator(const RecordReader& r, int from) {
    if (from >= r.windowLength)
        return -1;
    int word = from >> 6;
    uint64_t bits = r.separators[word] & (~0ULL << (from & 63));
    const int words = (r.windowLength + 63) / 64;
    while (bits == 0) {
        if (++word >= words)
            return -1;
        bits = r.separators[word];
    }
    return word * 64 + __builtin_ctzll(bits);
}

}  // namespace

bool FileIsAbsent(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool OpenSource(FileSource& f, const std::string& path) {
    // Without waiting: a FIFO or a device under the name must not hold the
    // search. Only a regular file is read.
    f.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    f.openError = f.fd < 0 && !FileIsAbsent(errno) ? errno : 0;
    if (f.fd < 0)
        return false;
    struct stat st {};
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        f.openError = NotAStateFile;
        CloseSource(f);
        return false;
    }
    f.length = st.st_size;
    f.position = 0;
    f.growBlocks = false;
    f.blockStart = 0;
    f.blockLength = 0;
    return true;
}

bool EndsWithWholeRecord(const FileSource& f, int64_t firstPlace) {
    if (f.length <= firstPlace)
        return true;
    if (f.length - firstPlace < ShortestPlaceRecord)
        return false;
    uint8_t separator = 0;
    return PreadFully(f.fd, &separator, 1, f.length - ShortestPlaceRecord) == 1 &&
           separator == RecordSeparator;
}

FileSource::~FileSource() {
    CloseSource(*this);
}

void CloseSource(FileSource& f) {
    if (f.fd >= 0)
        close(f.fd);
    f.fd = -1;
    f.blockLength = 0;
}

int ReadBytes(FileSource& f, uint8_t* dst, int n) {
    const int got = static_cast<int>(
        std::max<ssize_t>(0, PreadFully(f.fd, dst, static_cast<size_t>(n), f.position)));
    f.bytesFetched += got;
    f.position += got;
    return got;
}

void StartReader(RecordReader& r, FileSource& f) {
    r = RecordReader{};
    r.file = &f;
}

void PassPlacesEndingBy(RecordReader& r, int limit) {
    if (!r.loaded || r.mode != ReaderMode::Place)
        return;
    // The last separator allowed: its record ends by limit and lies whole in the window.
    const int last = std::min(limit, r.windowLength) - ShortestPlaceRecord;
    if (last < r.scan)
        return;
    // When no two separator bits of the range stand closer than 8 bytes, no
    // 0xFF of the range is a data byte: each is a record's separator, and the
    // records up to the last of them can be passed at once. (A 0xFF just
    // outside the range can make the range look crowded; the record by record
    // pass below is then taken, with the same outcome.)
    const int firstWord = r.scan >> 6, lastWord = last >> 6;
    const uint64_t firstMask = ~0ULL << (r.scan & 63);
    const uint64_t lastMask = (last & 63) == 63 ? ~0ULL : (2ULL << (last & 63)) - 1;
    auto inRange = [&](int w, uint64_t bits) {
        if (w == firstWord)
            bits &= firstMask;
        if (w == lastWord)
            bits &= lastMask;
        return bits;
    };
    bool clean = true;
    for (int w = firstWord; w <= lastWord && clean; ++w) clean = inRange(w, r.crowded[w]) == 0;
    int lastSeparator = -1;
    for (int w = lastWord; clean && w >= firstWord && lastSeparator < 0; --w)
        if (const uint64_t bits = inRange(w, r.separators[w]))
            lastSeparator = w * 64 + 63 - __builtin_clzll(bits);
    if (clean) {
        if (lastSeparator >= 0) {
            r.scan = lastSeparator + ShortestPlaceRecord;
            r.fresh = false;
        }
        return;
    }
    for (;;) {
        const int s = NextSeparator(r, r.scan);
        if (s < 0 || s > last)
            return;
        r.scan = s + ShortestPlaceRecord;
        r.fresh = false;
    }
}

namespace {

void LoadWindow(RecordReader& r) {
    const int n = static_cast<int>(std::min<int64_t>(WindowSize, r.bytesLeft));
    const uint8_t* p = nullptr;
    const int got = n > 0 ? Fill(*r.file, r.file->position, n, p) : 0;
    r.window = p;
    r.windowLength = got;
    r.file->position += got;
    r.bytesLeft -= got;
    r.scan = 0;
    r.fresh = true;
    MarkSeparators(r);
}

}  // namespace

int64_t ReaderOffset(const RecordReader& r) {
    if (!r.loaded)
        return HeaderSize;
    return r.file->position - r.windowLength + r.scan;
}

void SeekReader(RecordReader& r, int64_t offset) {
    if (r.ended || offset <= ReaderOffset(r) || offset > r.file->length)
        return;
    // Within the window already read: only the scan moves.
    const int64_t windowStart = r.file->position - r.windowLength;
    if (r.loaded && offset < r.file->position) {
        r.scan = static_cast<int>(offset - windowStart);
        r.fresh = false;
        return;
    }
    r.loaded = true;
    r.file->position = offset;
    r.bytesLeft = r.file->length - offset;
    LoadWindow(r);
}

bool ReadRecord(RecordReader& r, Record& out) {
    if (r.stopped || r.ended)
        return false;
    if (!r.loaded) {
        r.loaded = true;
        r.bytesLeft = r.file->length - HeaderSize;
        if (r.bytesLeft <= 0) {
            r.ended = true;
            return false;
        }
        r.file->position = HeaderSize;
        LoadWindow(r);
    }
    for (;;) {
        const uint8_t* begin = r.window + r.scan;
        const int avail = r.windowLength - r.scan;
        const int s = NextSeparator(r, r.scan);
        if (s >= 0) {
            if (r.mode == ReaderMode::CountyName) {
                out.data = begin;
                out.length = s - r.scan;
                r.scan = s + 1;
                r.fresh = false;
                return true;
            }
            if (s + PlaceDataBytes < r.windowLength) {
                out.data = begin;
                out.length = s + ShortestPlaceRecord - r.scan;
                r.scan = s + ShortestPlaceRecord;
                r.fresh = false;
                return true;
            }
        }
        // No complete record left in this window.
        if (r.fresh) {
            r.ended = true;
            return false;
        }
        // Fewer bytes than the shortest record cannot hold one: a place record
        // (an empty name, its separator and data bytes) takes 8, a county name
        // only its separator.
        if (r.bytesLeft + avail < (r.mode == ReaderMode::Place ? ShortestPlaceRecord : 1)) {
            r.ended = true;
            return false;
        }
        r.file->position -= avail;
        r.bytesLeft += avail;
        LoadWindow(r);
    }
}

}  // namespace ts
