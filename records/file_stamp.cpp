/*
 * Reduces files to stamps and 64-bit XXH3 checks that can be compared later. The path functions
 * open a file and go through StampOf, which chooses by size between the file's metadata and a
 * check of its bytes; StampedCheck then folds a stamp into another check. FileBytesCheck hashes a
 * file of a given size in windows, and SecondsSinceChange measures a file's age.
 */
#include "records/file_stamp.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "common/unique_fd.h"
#include "records/little_endian.h"
#include "records/record_reader.h"

namespace ts {

namespace {

FileStamp StampOfStat(const struct stat& st) {
    FileStamp s;
    s.size = st.st_size;
    s.writtenSeconds = st.st_mtim.tv_sec;
    s.writtenNanoseconds = st.st_mtim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

}  // namespace

uint64_t BytesCheck(const void* bytes, size_t n, uint64_t seed) {
    return XXH3_64bits_withSeed(bytes, n, seed);
}

bool StampOf(int fd, FileStamp& stamp) {
    struct stat st {};
    stamp = FileStamp{};
    if (fd < 0 || fstat(fd, &st) != 0)
        return false;
    stamp = StampOfStat(st);
    // A small file is named by its bytes: read whole by a search's first
    // read, its check costs nothing more, and it holds through a copy or an
    // installation (a package cannot keep an inode) and any edit.
    if (S_ISREG(st.st_mode) && st.st_size <= SmallFile) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        if (PreadFully(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            return false;
        // Clearing the stamp drops the times and the device, so two copies with equal bytes get
        // equal stamps; inode then carries the content check.
        stamp = FileStamp{};
        stamp.size = st.st_size;
        stamp.inode = BytesCheck(bytes.data(), bytes.size());
    }
    return true;
}

bool FileBytesCheck(int fd, int64_t size, uint64_t& check) {
    check = 0;
    XXH3_state_t* state = XXH3_createState();
    if (fd < 0 || size < 0 || state == nullptr || XXH3_64bits_reset(state) != XXH_OK) {
        XXH3_freeState(state);
        return false;
    }
    // One buffer of at most LargeBlock bytes serves each round, so a size of two and a half blocks
    // takes two full reads and a half one. A short read leaves check at 0 and the result false.
    std::string window(static_cast<size_t>(std::min<int64_t>(size, LargeBlock)), '\0');
    int64_t at = 0;
    while (at < size) {
        const auto n = static_cast<size_t>(std::min<int64_t>(size - at, LargeBlock));
        if (PreadFully(fd, window.data(), n, at) != static_cast<ssize_t>(n))
            break;
        XXH3_64bits_update(state, window.data(), n);
        at += static_cast<int64_t>(n);
    }
    if (at == size)
        check = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return at == size;
}

bool StampOfPath(const std::string& path, FileStamp& stamp) {
    stamp = FileStamp{};
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return fd.Valid() && StampOf(fd.Get(), stamp);
}

FileStamp StampAt(const std::string& path) {
    FileStamp stamp;
    StampOfPath(path, stamp);
    return stamp;
}

uint64_t StampedCheck(uint64_t headCheck, const FileStamp& stamp) {
    std::string words;
    // Five fields of 8 bytes each are hashed with headCheck as the seed; changing their order or
    // width changes the resulting check.
    PutLittleEndian(words, static_cast<uint64_t>(stamp.size), 8);
    PutLittleEndian(words, static_cast<uint64_t>(stamp.writtenSeconds), 8);
    PutLittleEndian(words, static_cast<uint64_t>(stamp.writtenNanoseconds), 8);
    PutLittleEndian(words, stamp.device, 8);
    PutLittleEndian(words, stamp.inode, 8);
    return BytesCheck(words.data(), words.size(), headCheck);
}

double SecondsSinceChange(const std::string& path) {
    struct stat st {};
    timespec now {};
    // A failure reads as a change long past, not a recent one.
    if (stat(path.c_str(), &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 1e9;
    // The nanosecond part may be negative: from 10.9 to 12.1 gives 2 - 0.8 = 1.2. A clock set back
    // can make the whole result negative.
    return static_cast<double>(now.tv_sec - st.st_ctim.tv_sec) +
           static_cast<double>(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
}

}  // namespace ts
