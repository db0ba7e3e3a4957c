#pragma once
// The group index that tws-build writes beside a state file (TWS.XX.idx): for
// each value of a name's first byte, where the first place record whose name
// begins at least that high starts, as the record reader reaches it, and a
// record before it from which that can be checked. An exact or Soundex
// search jumps to its initial's group with it instead of reading every
// record before the group.
//
// The index only ever saves reading; it never changes an answer. It names
// its file by size alone (so a copied or packaged file keeps its index), and
// a jump is taken only when the file's bytes show it lands on the reader's
// own record boundary, after records that all begin below the initial
// (JumpToGroupStart). For a file whose records, as the reader reads them,
// are in first-byte order and end where no separator follows (every file
// tws-build writes) that proves the jump lands where reading every record
// would begin the group, whatever the index holds: stale, damaged, another
// state's or made up. For any file at all its own index is exact, since the
// reader itself makes it.
#include <cstdint>
#include <string>

#include "records/record_reader.h"

namespace ts {

constexpr int GroupEntries = 256;  // one per first byte

struct GroupEntry {
    int64_t start = 0;   // the first record with a first byte at least the initial
    int64_t anchor = 0;  // a record before it the check reads on from; start when none
};

struct GroupIndex {
    int64_t fileSize = 0;
    // An entry of {0, 0} jumps nowhere: the file could not be read as a search reads it.
    GroupEntry entries[GroupEntries];
};

// The path of the index of a state file.
std::string GroupIndexPath(const std::string& stateFilePath);

// The index of a state file, made by reading it as a search does: the
// header's county count, the county names, then the place records until the
// reader stops. False when the file cannot be opened.
bool BuildGroupIndex(const std::string& stateFilePath, GroupIndex& index);

// The bytes of an index file; the same index always gives the same bytes.
std::string GroupIndexBytes(const GroupIndex& index);

// The entry for an initial (0 to 255) from the index file, when it is one
// and was made for a state file of this size.
bool ReadGroupEntry(const std::string& indexPath, int64_t fileSize, int initial, GroupEntry& entry);

// Moves a place-mode reader forward to entry.start for a search of this
// initial when the file's bytes show it is right to: entry.anchor (or the
// reader's next record, when that is later) is a record the reader itself
// reaches, being its next record or shown by a separator before it that is
// no data byte; read on from there as the reader reads, the records fit in
// a window, all begin below the initial and the last ends exactly at
// entry.start; and the record at entry.start begins at the initial or above
// (or the file ends there). Returns whether it moved; otherwise the reader
// goes on from its own next record. It never moves backward, nor on from a
// reader that has stopped, and it reads bytes for the check only where the
// jump saves more than it reads.
bool JumpToGroupStart(RecordReader& r, int initial, const GroupEntry& entry);

}  // namespace ts
