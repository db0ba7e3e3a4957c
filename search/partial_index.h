#pragma once
// The partial-name index tws-build writes beside a state file (TWS.XX.tri):
// the place records cut into blocks of about BlockBytes, and for each gram
// (two or three bytes in a row) of the names, as the partial search compares
// them (the bytes upper-cased, and the folded name), the blocks whose names
// hold it. A partial search reads the blocks that hold every gram of its key
// (or every gram of its folded key), and compares their records by its own
// rule; the other blocks cannot hold a match.
//
// Layout, little-endian words:
//   head (88 bytes): magic "TWSTRI3\n", the state file's size, where its
//     place records begin, its stamped check, the
//     fingerprint of the fold rules the names were folded by
//     (FoldRulesFingerprint), the number of blocks, the number of buckets,
//     a check of the block table, the size of the index, the check of the
//     state file's bytes, a check of the head's first 80 bytes
//     (records/index_layout.h);
//   the block table: for each block, the offset where it ends (the first
//     begins with the place records, each other where the one before ends,
//     the last at the end of the state file) and the check of its bytes in
//     the state file (RecordsCheck);
//   the bucket table: for each bucket, where its bytes begin and end
//     (counted from the end of the table), a check of them, and a check of
//     the entry itself with its number and the numbers of buckets and blocks;
//   the buckets: the grams whose check falls in the bucket, in increasing
//     order of their codes, each as its code (4 bytes: the gram's length,
//     then its bytes, the first highest), the number of its blocks and the
//     blocks in increasing order, the first as its number and each other as
//     the step from the one before, each of these numbers in 7-bit groups,
//     low first, the high bit set in every group but the last.
// A gram's bucket is the check (BytesCheck) of its code's 4 bytes (low
// first) modulo the number of buckets.
//
// The index only ever saves reading. A head that names another file, or
// another fold rule, a block table or bucket whose check fails or that is
// not in order, a block to be read whose bytes are not those its check says
// or that does not begin where one of the reader's own records begins: the
// index is not used for that search of that file, which is then read as
// without it. (The blocks not read are taken on the index's word: an index
// made for a file whose size, header and county table stayed but whose
// records changed since is stale where it is not read. Build again after
// editing a state file.) A key with no gram (one byte), and a key whose
// grams leave more than a quarter of the file to read, are read without it too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "records/side_file_bytes.h"

namespace ts {

struct FileSource;

// The place records are cut into blocks of at least this many bytes.
constexpr int64_t BlockBytes = 8192;

// The codes of the grams of a name as the partial search compares it: of
// its bytes upper-cased and of its folded form, each gram once, unsorted
// (appended to grams).
void NameGrams(const uint8_t* name, int length, std::vector<uint32_t>& grams);

// The codes a text that holds key must hold: its three-byte grams, or the
// key itself when it is two bytes long; none for a shorter key.
std::vector<uint32_t> KeyGrams(std::string_view key);

std::string PartialIndexPath(const std::string& stateFilePath);

// The bytes of the partial-name index of a state file, its records cut into
// blocks of at least blockBytes; empty when it has no place records or bytes
// after them that are no place record.
std::string PartialIndexBytes(const std::string& stateFilePath, int64_t blockBytes = BlockBytes);

// The index of the state file being searched.
struct PartialIndex {
    UniqueFd fd;
    int64_t size = 0, stateSize = 0, firstPlace = 0;
    int64_t blocks = 0, buckets = 0;
    uint64_t tableCheck = 0;
    // The block table, once read: where each block ends and the check of
    // its bytes; and the blocks PartialCandidates found.
    std::vector<int64_t> ends;
    std::vector<uint64_t> checks;
    std::vector<int64_t> candidates;
    int64_t bytesRead = 0;  // for the measurements
};

// Opens the index beside a state file when its head names the file open
// (NamesState: its size, and its stamped check or its bytes' check; where
// its places begin) and the fold rules; false when not.
bool OpenPartialIndex(PartialIndex& index, const std::string& stateFilePath, StateNamed& state,
                      int64_t firstPlace);
// The same by the stamped check alone (OpenSideFiles' headCheck).
bool OpenPartialIndex(PartialIndex& index, const std::string& stateFilePath, int64_t stateSize,
                      uint64_t headCheck, int64_t firstPlace);

// A stretch of the state file's place records, [begin, end).
struct BlockSpan {
    int64_t begin = 0, end = 0;
};

// The blocks that can hold a name holding key as the partial search
// compares it (folded: the folded key, empty when nothing of it is left),
// in file order with the neighbours joined; false when the index does not
// fit, or a key gives no gram to look up.
bool PartialCandidates(PartialIndex& index, std::string_view key, std::string_view folded,
                       std::vector<BlockSpan>& spans);

// Whether the bytes of each block PartialCandidates found are those the
// index was made of, by the checks of the block table.
bool CandidatesMatchRecords(PartialIndex& index, FileSource& stateFile);

// The check of a block's bytes: 64 bits, a word at a time.
uint64_t RecordsCheck(const uint8_t* bytes, size_t n);

// Whether offset begins one of the reader's own place records, by the file's
// bytes: the first place record at firstPlace, or one 8 bytes after a 0xFF
// that no 0xFF within 7 bytes before it makes a data byte.
bool BeginsPlaceRecord(FileSource& stateFile, int64_t firstPlace, int64_t offset);

}  // namespace ts
