#pragma once
// The layout of the side files tws-build writes beside a state file TWS.XX,
// as tables of named offsets: where each field stands, its size in bytes and
// what it means. Every word is little-endian (records/little_endian.h);
// every check is 64-bit XXH3 (BytesCheck). A new field goes at the end of
// its table, with the size of the table moved along, and a new magic.
//
// "The stamped check" of a state file, kept in every side file and index:
// the check of its header and county table carried on over its stamp (size,
// time of the last write to the nanosecond, device, inode; see
// records/file_stamp.h). Beside it "the bytes check": the check of the
// state file's every byte. A side file fits the state file open when its
// stamped check does or, where the stamp differs (a copy of the data
// directory, an installation, a backup put back: new inodes and times), when
// its bytes check does; else it is passed over (NamesState).
#include <cstddef>
#include <cstdint>

namespace ts {

// TWS.XX.ids (feature ids and classes) and TWS.XX.var (variant names) begin
// with the same head:
//
//   Offset  Size  Meaning
//        0     8  magic: "TWSIDS4\n" or "TWSVAR3\n"
//        8     8  the state file's size
//       16     8  its number of place records
//       24     8  its stamped check
//       32     8  the number of entries that follow
//       40     8  check of what follows the head (.var: every byte; .ids:
//                 the directory)
//       48     8  its bytes check
//       56     8  check of the head's first 56 bytes
//       64        the body
enum SideHeadOffset : size_t {
    SideMagicAt = 0,
    SideStateSizeAt = 8,
    SidePlacesAt = 16,
    SideStateCheckAt = 24,
    SideEntriesAt = 32,
    SideBodyCheckAt = 40,
    SideStateBytesAt = 48,
    SideHeadCheckAt = 56,
    SideHeadBytes = 64,
};

// The directory of TWS.XX.ids after its head: a row a block of
// IdsBlockEntries entries (the last may hold fewer).
//
//   Offset  Size  Meaning
//        0     8  offset of the block's first record in the state file
//        8     8  where the block's entries end, counted from the end of
//                 the directory
//       16     8  check of the block's entries
enum IdsDirectoryOffset : size_t {
    IdsBlockFirstAt = 0,
    IdsBlockEndAt = 8,
    IdsBlockCheckAt = 16,
    IdsDirectoryRowBytes = 24,
};
constexpr size_t IdsBlockEntries = 128;

// An entry of TWS.XX.ids (one a record, in file order):
//
//   Offset  Size  Meaning
//        0     8  offset of the record in the state file
//        8     8  check of the record's bytes
//       16   1+n  the feature id: its length, then its bytes (n <= 255)
//        …   1+n  the feature class, the same way
//
// An entry of TWS.XX.var (one a variant name):
//
//   Offset  Size  Meaning
//        0     8  offset of the record of its place in the state file
//        8     1  the record's length
//        9     8  check of the record's bytes
//       17   1+n  the variant name, code page 437 (n <= 31)
enum SideEntryOffset : size_t {
    IdsEntryRecordAt = 0,
    IdsEntryCheckAt = 8,
    IdsEntryTextsAt = 16,
    VarEntryRecordAt = 0,
    VarEntryLengthAt = 8,
    VarEntryCheckAt = 9,
    VarEntryNameAt = 17,
};

}  // namespace ts
