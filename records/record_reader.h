#pragma once
// The record reader of a state file: county names and place records cut out of
// a 4096-byte window. The window is the unit of the record logic; the bytes
// come from the file in larger blocks, so a window costs no system call of its
// own.
#include <cstdint>
#include <string>
#include <vector>

#include "records/state_file_format.h"

namespace ts {

// The largest block a source asks the system for at once.
constexpr int64_t LargeBlock = 256 * 1024;
// A file this small is fetched whole by its first read.
constexpr int64_t SmallFile = 64 * 1024;

// An open state file with a block buffer over it.
struct FileSource {
    int fd = -1;
    int64_t length = 0;
    int64_t position = 0;  // where the next window begins
    std::vector<uint8_t> block;
    int64_t blockStart = 0;
    int64_t blockLength = 0;
    // How much one read from the system asks for: a window for searches that
    // stop early, more for searches that read the whole file.
    int64_t blockSize = 4096;
    // Whether reading on doubles the block, up to LargeBlock: for a search
    // that reads up to a point it cannot jump to.
    bool growBlocks = false;
    int64_t bytesFetched = 0;  // from the system, for the measurements
    // Why the last OpenSource failed when the file is there (EMFILE, EACCES):
    // 0 when it opened or is absent.
    int openError = 0;

    FileSource() = default;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource();
};

// The codes a search gives, beside the system's errno values (none of which
// reaches 254), for a state file that is there but cannot be searched
// whole: one that is no state file at all (a directory, a FIFO, a device,
// empty, a head or county table that does not hold), and one cut short
// (its last place record is not whole).
constexpr int NotAStateFile = 255;
constexpr int CutStateFile = 254;

// Opens a regular file; anything else under the name gives false with
// openError NotAStateFile.
bool OpenSource(FileSource& f, const std::string& path);
// Whether the file after firstPlace (the offset of its first place record)
// ends with a whole place record: its last 8 bytes the separator and the
// data bytes. A file of counties alone ends with its county table.
bool EndsWithWholeRecord(const FileSource& f, int64_t firstPlace);
// Whether an open's errno says the file is not there (rather than that it
// could not be opened: no descriptor left, no permission).
bool FileIsAbsent(int error);
void CloseSource(FileSource& f);

// Keeps a source open for a scope: one state's file is open only while it is
// searched.
struct OpenForScope {
    FileSource& source;
    ~OpenForScope() { CloseSource(source); }
};
// Reads up to n bytes at the source's position into dst, straight from the
// file; returns the count.
int ReadBytes(FileSource& f, uint8_t* dst, int n);

enum class ReaderMode { CountyName, Place };

// A record points into the window and lives until the next ReadRecord.
struct Record {
    const uint8_t* data = nullptr;
    int length = 0;
    // Place mode: the name is the record less its separator and 7 data bytes.
    int NameLength() const { return length - ShortestPlaceRecord; }
    const uint8_t* DataBytes() const { return data + length - PlaceDataBytes; }
};

struct RecordReader {
    FileSource* file = nullptr;
    ReaderMode mode = ReaderMode::CountyName;
    const uint8_t* window = nullptr;
    int windowLength = 0;
    int scan = 0;  // 0-based index of the next record's first byte
    int64_t bytesLeft = 0;
    bool loaded = false;
    bool fresh = false;
    // Set when the sink wants no more: every later read finds the end.
    bool stopped = false;
    // Once a read has found no record the reader stays at its end: asking
    // again, or seeking, never takes it past where it stopped.
    bool ended = false;
    // Bit i set when window byte i is a separator: found once per window, so
    // that cutting out a record is a bit search.
    uint64_t separators[WindowSize / 64] = {};
    // Bit i set when separator i has another 0xFF up to 7 bytes before it.
    uint64_t crowded[WindowSize / 64] = {};
};

void StartReader(RecordReader& r, FileSource& f);
// The next record in the reader's mode; false at end of file, or where a
// record is longer than a window, and every time after.
bool ReadRecord(RecordReader& r, Record& out);
// The file offset of the next record; once the reader ended, where it stopped.
int64_t ReaderOffset(const RecordReader& r);
// Goes on reading at a record that begins at offset, past the next record;
// an offset at or before it, or a reader that ended, changes nothing.
void SeekReader(RecordReader& r, int64_t offset);
// Place mode: passes over the complete records of the loaded window that end
// at or before window index limit, as reading and dropping them would.
void PassPlacesEndingBy(RecordReader& r, int limit);

}  // namespace ts
