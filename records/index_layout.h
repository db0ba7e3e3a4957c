#pragma once
// The layout of the indexes tws-build writes beside a state file, as tables
// of named offsets (offset, size in bytes, meaning). Every word is
// little-endian (records/little_endian.h), every check 64-bit XXH3 (BytesCheck). A new
// field goes at the end of its head, the head's size moved along, with a new
// magic; the readers take each field by its name here, never by a number.
// What the words mean, and how the buckets are laid out, is told in
// search/name_index.h and search/partial_index.h.
#include <cstddef>

#include "records/side_file_layout.h"

namespace ts {

// The head of the name index (TWS.XX.nam) and of the code and cell indexes
// of its layout (.sdx, .nar, .dmc, .geo):
//
//   Offset  Size  Meaning
//        0     8  magic ("TWSNAM4\n", "TWSSDX4\n", "TWSNAR4\n", "TWSDMC4\n",
//                 "TWSGEO4\n")
//        8     8  the state file's size
//       16     8  its number of place records
//       24     8  its stamped check (records/side_file_layout.h)
//       32     8  fingerprint of the fold rules of the keys (0: the cells)
//       40     8  the number of buckets
//       48     8  where the sorted keys begin
//       56     8  their length, to the file's end
//       64     8  the state file's bytes check (records/side_file_layout.h)
//       72     8  check of the head's first 72 bytes
//       80        the bucket table
enum NameIndexHeadOffset : size_t {
    NameMagicAt = 0,
    NameStateSizeAt = 8,
    NamePlacesAt = 16,
    NameStateCheckAt = 24,
    NameRulesAt = 32,
    NameBucketsAt = 40,
    NameKeysAt = 48,
    NameKeysBytesAt = 56,
    NameStateBytesAt = 64,
    NameHeadCheckAt = 72,
    NameHeadBytes = 80,
};

// The head of the partial-name index (TWS.XX.tri):
//
//   Offset  Size  Meaning
//        0     8  magic "TWSTRI3\n"
//        8     8  the state file's size
//       16     8  where its place records begin
//       24     8  its stamped check
//       32     8  fingerprint of the fold rules
//       40     8  the number of blocks
//       48     8  the number of buckets
//       56     8  check of the block table
//       64     8  the size of the index
//       72     8  the state file's bytes check
//       80     8  check of the head's first 80 bytes
//       88        the block table (a row a block: where it ends, 8; the check
//                 of its records, 8), then the bucket table
enum PartialIndexHeadOffset : size_t {
    TriMagicAt = 0,
    TriStateSizeAt = 8,
    TriFirstPlaceAt = 16,
    TriStateCheckAt = 24,
    TriRulesAt = 32,
    TriBlocksAt = 40,
    TriBucketsAt = 48,
    TriBlockTableCheckAt = 56,
    TriIndexSizeAt = 64,
    TriStateBytesAt = 72,
    TriHeadCheckAt = 80,
    TriHeadBytes = 88,
    TriBlockEndAt = 0,
    TriBlockCheckAt = 8,
    TriBlockRowBytes = 16,
};

// A row of the bucket table that both index layouts share (BucketRow):
//
//   Offset  Size  Meaning
//        0     8  where the bucket's bytes begin, counted from the table's end
//        8     8  where they end
//       16     8  check of the bucket's bytes
//       24     8  check of the row's first 24 bytes with the bucket's number
//                 (the partial index: and the numbers of buckets and blocks)
enum BucketRowOffset : size_t {
    BucketBeginAt = 0,
    BucketEndAt = 8,
    BucketBytesCheckAt = 16,
    BucketRowCheckAt = 24,
    BucketRowBytes = 32,
};

// Where each file made from a state file keeps the state file's stamped
// check, and the check of its own head that covers it (0: none): what two
// builds of one input write differently, and all they do (the bytes check
// is the same for the same bytes).
struct StampedWords {
    const char* suffix;
    size_t stateCheckAt;
    size_t headCheckAt;
};
constexpr StampedWords StampedFiles[] = {
    {".ids", SideStateCheckAt, SideHeadCheckAt},
    {".var", SideStateCheckAt, SideHeadCheckAt},
    {".nam", NameStateCheckAt, NameHeadCheckAt},
    {".sdx", NameStateCheckAt, NameHeadCheckAt},
    {".nar", NameStateCheckAt, NameHeadCheckAt},
    {".dmc", NameStateCheckAt, NameHeadCheckAt},
    {".geo", NameStateCheckAt, NameHeadCheckAt},
    {".tri", TriStateCheckAt, TriHeadCheckAt},
};

}  // namespace ts
