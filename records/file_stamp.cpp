#include "records/file_stamp.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <sys/stat.h>

#include <ctime>

#include "records/little_endian.h"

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
    return true;
}

bool StampOfPath(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    stamp = FileStamp{};
    if (stat(path.c_str(), &st) != 0)
        return false;
    stamp = StampOfStat(st);
    return true;
}

FileStamp StampAt(const std::string& path) {
    FileStamp stamp;
    StampOfPath(path, stamp);
    return stamp;
}

uint64_t StampedCheck(uint64_t headCheck, const FileStamp& stamp) {
    std::string words;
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
    if (stat(path.c_str(), &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 1e9;
    return static_cast<double>(now.tv_sec - st.st_ctim.tv_sec) +
           static_cast<double>(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
}

}  // namespace ts
