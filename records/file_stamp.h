#pragma once
// What names one state file on its disk, beyond its bytes: its size, the time
// of its last write to the nanosecond, its device and inode. tws-build keeps
// the stamp of the state file in each side file and index it makes from it
// (folded into their check of the state file's head, StampedCheck), and the
// search compares it with the stamp of the state file it has open: a state
// file edited in place, replaced by another or put back from elsewhere no
// longer fits what was made from the old one, whatever its bytes.
//
// A build writes the state file under a temporary name and renames it into
// place; a rename keeps the inode, the device and the time of the last write,
// so the stamp taken of the temporary file once its last byte is written is
// the stamp of the file in place.
//
// A state file of SmallFile bytes or fewer (which a search reads whole at
// its first read) is stamped by its bytes instead: its size and a check of
// every byte (in the inode's place, the times and device zero). Such a stamp
// holds through a copy or an installation, as no inode does, and two builds
// of one input stamp it alike.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ts {

// The check of bytes that every side file and index stores: 64-bit XXH3
// (xxHash), seeded by seed (the check of what the bytes are the check of
// with, where a check covers two things; not the check of the two one after
// the other). It reads the bytes at memory speed, so that checking a block
// costs far less than reading it. Files of the layouts checked by the
// earlier byte-at-a-time check bear earlier magics and are passed over.
uint64_t BytesCheck(const void* bytes, size_t n, uint64_t seed = 0);

struct FileStamp {
    int64_t size = 0;
    int64_t writtenSeconds = 0;
    int64_t writtenNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file open as fd, or of the file at path: false (and a
// zero stamp) when it cannot be had.
bool StampOf(int fd, FileStamp& stamp);
bool StampOfPath(const std::string& path, FileStamp& stamp);
// The same, a zero stamp where it cannot be had.
FileStamp StampAt(const std::string& path);

// The check of a state file's head and county table carried on over its
// stamp (the five values as little-endian 64-bit words, in the order above):
// what each side file and index keeps of the state file it was made from.
uint64_t StampedCheck(uint64_t headCheck, const FileStamp& stamp);

// The check of the first size bytes of the file open as fd (BytesCheck of
// them, read a window at a time): false when fewer can be read.
bool FileBytesCheck(int fd, int64_t size, uint64_t& check);

// The time of the last change to the file's inode (a write, a rename), in
// seconds before now: how long ago a build may have replaced it.
double SecondsSinceChange(const std::string& path);

}  // namespace ts
