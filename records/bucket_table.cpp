/*
 * Reads one bucket of an index file in two checked steps: ReadBucketRow fetches a fixed-size row
 * of the table, and ReadBucketBody the bytes that row bounds. The body step does not test the
 * bounds again, so give it only a row for which ReadBucketRow returned true. Both add to the
 * caller's bytesRead and never reset it.
 */
#include "records/bucket_table.h"

#include "common/unique_fd.h"
#include "records/file_stamp.h"
#include "records/index_layout.h"
#include "records/little_endian.h"

namespace ts {

int64_t BucketTable::BodiesAt() const {
    return tableAt + static_cast<int64_t>(BucketRowBytes) * buckets;
}

bool ReadBucketRow(const BucketTable& table, uint64_t b,
                   const std::function<uint64_t(const unsigned char* row)>& rowCheck,
                   BucketRowRead& row, int64_t& bytesRead) {
    unsigned char e[BucketRowBytes];
    if (b >= static_cast<uint64_t>(table.buckets) ||
        PreadFully(table.fd, e, BucketRowBytes,
                   static_cast<off_t>(table.tableAt + static_cast<int64_t>(BucketRowBytes * b))) !=
            static_cast<ssize_t>(BucketRowBytes) ||
        GetLittleEndian(e + BucketRowCheckAt, 8) != rowCheck(e))
        return false;
    // A row refused below for its bounds is still counted, and its fields are already filled in;
    // use them only on true.
    bytesRead += static_cast<int64_t>(BucketRowBytes);
    row.begin = static_cast<int64_t>(GetLittleEndian(e + BucketBeginAt, 8));
    row.end = static_cast<int64_t>(GetLittleEndian(e + BucketEndAt, 8));
    row.bytesCheck = GetLittleEndian(e + BucketBytesCheckAt, 8);
    // A made-up row could otherwise ask for a body of any size, or before
    // the bodies.
    return row.begin >= 0 && row.begin <= row.end && row.end - row.begin <= table.largestBucket &&
           row.end <= table.fileSize - table.BodiesAt();
}

bool ReadBucketBody(const BucketTable& table, const BucketRowRead& row, std::string& body,
                    int64_t& bytesRead) {
    // A row with begin 100 and end 340 gives a 240-byte body, read from BodiesAt() + 100.
    body.assign(static_cast<size_t>(row.end - row.begin), '\0');
    if (PreadFully(table.fd, body.data(), body.size(), table.BodiesAt() + row.begin) !=
            static_cast<ssize_t>(body.size()) ||
        BytesCheck(body.data(), body.size()) != row.bytesCheck)
        return false;
    bytesRead += static_cast<int64_t>(body.size());
    return true;
}

}  // namespace ts
