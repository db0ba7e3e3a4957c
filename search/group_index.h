#pragma once
// The group index that tws-build writes beside a state file (TWS.XX.idx): for
// each value of a name's first byte, where the first place record whose name
// begins at least that high starts, and where the record before it starts.
// An exact or Soundex search jumps to its initial's group with it instead of
// reading every record before the group. It is used only when it matches
// the state file (its size and modification time) and when the bytes at the
// offsets are what it says; otherwise the file is read from its beginning.
#include <cstdint>
#include <string>

namespace ts {

struct GroupEntry {
    int64_t start = 0;     // the first record with a first byte at least the initial
    int64_t previous = 0;  // the record before it; equal to start when there is none
};

// The path of the index of a state file.
std::string GroupIndexPath(const std::string& stateFilePath);

// The index of a well-formed state file's bytes, for a file of that
// modification time (seconds).
std::string GroupIndexBytes(const std::string& stateFileBytes, int64_t mtimeSeconds);

// The entry for an initial, from an index that matches a file of this size
// and modification time; false when there is no such index.
bool ReadGroupEntry(const std::string& indexPath, int64_t fileSize, int64_t mtimeSeconds,
                    int initial, GroupEntry& entry);

}  // namespace ts
