#pragma once
// The one reader of the bucket table that the name index and the
// partial-name index share (its row: records/index_layout.h, BucketRow*):
// a row read and checked, then the bucket's bytes read and checked, every
// bound of the row against the file before any byte is asked for.
#include <cstdint>
#include <functional>
#include <string>

namespace ts {

// Where an index's bucket table stands in its file.
struct BucketTable {
    int fd = -1;
    int64_t tableAt = 0;  // the first row
    int64_t buckets = 0;
    int64_t fileSize = 0;
    int64_t largestBucket = 0;  // no bucket tws-build writes is larger
    int64_t BodiesAt() const;
};

// A row as read: where the bucket's bytes begin and end (from the end of
// the table), and their check.
struct BucketRowRead {
    int64_t begin = 0, end = 0;
    uint64_t bytesCheck = 0;
};

// The row of bucket b, when it is there, its own check is rowCheck's of its
// first bytes, and its bytes lie within the file and the largest bucket.
// bytesRead counts what was read.
bool ReadBucketRow(const BucketTable& table, uint64_t b,
                   const std::function<uint64_t(const unsigned char* row)>& rowCheck,
                   BucketRowRead& row, int64_t& bytesRead);

// The bytes of the bucket of row, when they read whole with their check.
bool ReadBucketBody(const BucketTable& table, const BucketRowRead& row, std::string& body,
                    int64_t& bytesRead);

}  // namespace ts
