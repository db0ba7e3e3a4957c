#pragma once
// The name index tws-build writes beside a state file (TWS.XX.nam): each
// place name in the folded form the exact search compares (without
// " (HISTORICAL)"), with the offsets of the records that bear it, so that an
// exact search reads a few hundred bytes of a state instead of every name of
// its initial's group.
//
// Layout, little-endian words:
//   head (80 bytes): magic "TWSNAM4\n", the state file's size, its number of
//     place records, its stamped check, the fingerprint of the fold rules the
//     keys were folded by (FoldRulesFingerprint), the number of buckets,
//     where the sorted keys begin and their length (to the file's end), the
//     check of the state file's bytes, a check of the head's first 72 bytes
//     (records/index_layout.h);
//   the bucket table: for each bucket, where its bytes begin and end
//     (counted from the end of the table), a check of them, and a check of
//     the entry itself with its number;
//   the buckets: the keys whose check falls in the bucket, in increasing
//     byte order, each as its length (1 byte), its bytes, the count of its
//     records (4 bytes), then for each record in file order its offset and a
//     check of its bytes.
//   the sorted keys: every key once, in increasing byte order, for the walks
//     that look for names near a key: the length and check of the top
//     directory; the top directory (for each page of the directory: its
//     first key as a length and bytes, where the page ends counted from the
//     top's end, a check of its bytes, where its first block begins counted
//     from the last page's end); the pages (for each block: its first key,
//     where the block ends counted as its page's first block begins, a check
//     of its bytes); then the blocks of keys (about 512 bytes each), each key
//     as a length and bytes. A walk reads the top, then only the pages and
//     blocks where a key it wants can fall.
// A key's bucket is its check (BytesCheck) modulo the number of buckets.
//
// The index only ever saves reading; it never changes an answer. A head that
// names another file, a bucket or entry whose check fails, a bucket that is
// not in order, a record that is not at its offset with the bytes its check
// says, or one that cannot be shown to begin where the reader's own records
// begin, or keys made under other fold rules (a file of an earlier layout
// among them): the index is not used for that search of that file, which is
// then read as without it. The records it names are compared by the search's own
// rule before they are posted.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "records/side_file_bytes.h"

namespace ts {

// The same layout keys the records by their sound codes, an index for each
// scheme (magic "TWSSDX4\n", "TWSNAR4\n", "TWSDMC4\n"): the classic code of
// the name's bytes as "B" and the code, and of its folded name as "F" and the
// code (TWS.XX.sdx); the National Archives' code of the folded name
// (TWS.XX.nar); each Daitch-Mokotoff code of the folded name (TWS.XX.dmc).
// A spatial index in the same layout (TWS.XX.geo, "TWSGEO4\n") keys each
// record by the cell of a grid of CellsADegree cells a degree that holds its
// position: the floors of its decimal latitude and longitude (DecimalDegrees)
// times CellsADegree, each plus 32768 as a 2-byte big-endian number; its
// keys depend on no fold rule, and its head records 0 for them.
enum class IndexKind { Names, Classic, Nara, DaitchMokotoff, Cells };
constexpr int CellsADegree = 4;

// The keys a place record (its bytes and length) is indexed under.
void RecordKeys(IndexKind kind, const uint8_t* record, int recordLength,
                std::vector<std::string>& keys);

// A cell's key, and the cell of a key (false when it is none).
std::string CellKey(int latitudeCell, int longitudeCell);
bool CellOfKey(std::string_view key, int& latitudeCell, int& longitudeCell);

std::string IndexPath(const std::string& stateFilePath, IndexKind kind);

// The sorted keys are written in blocks of about KeyBlockBytes, their
// directory in pages of about KeyPageBytes: a walk that looks a key up reads
// the top directory, one page and one block.
constexpr size_t KeyBlockBytes = 512;
constexpr size_t KeyPageBytes = 1024;

// The bytes of an index of a state file, read as the search reads it;
// empty when it has no place records, a name too long to index, or records
// out of the order of their first bytes. (The tests and the fuzzing give
// small blocks and pages, so that a small file has many.)
std::string IndexBytes(const std::string& stateFilePath, IndexKind kind,
                       size_t keyBlockBytes = KeyBlockBytes, size_t keyPageBytes = KeyPageBytes);

struct NamePosting {
    int64_t offset = 0;
    uint64_t check = 0;
};

// The name index of the state file being searched, opened when first needed.
struct NameIndex {
    bool opened = false, fits = false;
    UniqueFd fd;
    int64_t size = 0, buckets = 0;
    int64_t keysAt = 0;  // where the sorted keys begin
    int64_t bytesRead = 0;  // for the measurements
};

// Opens the index beside a state file when its head names the file open
// (NamesState: its size, and its stamped check or its bytes' check) and the
// fold rules of now (for the kinds whose keys are folded names); false when
// it does not.
bool OpenIndex(NameIndex& index, const std::string& stateFilePath, IndexKind kind,
               StateNamed& state);
// The same by the stamped check alone (OpenSideFiles' headCheck).
bool OpenIndex(NameIndex& index, const std::string& stateFilePath, IndexKind kind,
               int64_t stateSize, uint64_t headCheck);

// The records of a folded key (or code), in file order (none when the index holds no
// such key); false when the key's bucket does not fit, and the index cannot
// be trusted for it.
bool LookUpName(NameIndex& index, std::string_view foldedKey, std::vector<NamePosting>& postings);

// How many bytes the bucket of a key holds (its keys and their postings),
// read from the bucket table alone: what looking the key up would read.
// False when the bucket's entry does not fit.
bool BucketBytes(NameIndex& index, std::string_view key, int64_t& bytes);

// Every key of the index, in increasing order; false when the sorted keys
// or a block of them do not fit.
bool AllKeys(NameIndex& index, std::vector<std::string>& keys);

// The keys of the index within limit edits of query, as EditDistance counts
// them, in increasing order: a walk of the sorted keys that passes over the
// keys beginning with a prefix already too far to come within the limit.
// With trimmed, a key is measured without the blanks that end it. False
// when the sorted keys or a block of them do not fit.
bool KeysNear(NameIndex& index, std::string_view query, int limit, std::vector<std::string>& keys,
              bool trimmed = false);

// The keys of the index that are one of spellings once the bytes of
// skipped are left out of them ("MC LEAN" and "MC-LEAN" are spelled
// "MCLEAN" without " -"), in increasing order: a walk of the sorted keys
// that passes over the keys that cannot begin a spelling. False when the
// sorted keys or a block of them do not fit.
bool KeysSpelled(NameIndex& index, const std::vector<std::string>& spellings,
                 std::string_view skipped, std::vector<std::string>& keys);

// The keys of the index that begin with prefix, in increasing order; false
// when the sorted keys or a block of them do not fit.
bool KeysBeginning(NameIndex& index, std::string_view prefix, std::vector<std::string>& keys);

struct FileSource;

// The records the postings (in increasing offset order) name, into out,
// read a few postings at a time: false unless the state file's bytes show
// each is one of the reader's own records (the first place record, at
// firstPlace, or one after a separator that no 0xFF within 7 bytes before
// it could make a data byte) with the bytes its posting's check says.
bool ReadIndexedRecords(FileSource& stateFile, int64_t firstPlace,
                        const std::vector<NamePosting>& postings, std::vector<std::string>& out);

// The records read for postings one after another in one text, with where
// each ends: what many records cost is their bytes, not a string apiece.
struct IndexedRecords {
    std::string bytes;
    std::vector<size_t> ends;
    size_t size() const { return ends.size(); }
    std::string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};
bool ReadIndexedRecords(FileSource& stateFile, int64_t firstPlace,
                        const std::vector<NamePosting>& postings, IndexedRecords& out);

}  // namespace ts
