#pragma once
// The making of the side files TWS.XX.ids and TWS.XX.var from a state
// file's bytes (their layout: records/side_file_layout.h; their reading:
// search/side_files.h), and what the makers of every side file and index
// read of a state file: its records in order, and its stamped check.
#include <cstdint>
#include <string>
#include <vector>

#include "records/file_stamp.h"
#include "records/record_reader.h"

namespace ts {

// The magics of the two side files.
constexpr char IdsMagic[8] = {'T', 'W', 'S', 'I', 'D', 'S', '4', '\n'};
constexpr char VariantsMagic[8] = {'T', 'W', 'S', 'V', 'A', 'R', '3', '\n'};

std::string FeatureIdsPath(const std::string& stateFilePath);
std::string VariantsPath(const std::string& stateFilePath);

// Where the place records of a well-formed state file's bytes begin, and
// each record's offset and length, in file order.
struct RecordSpan {
    int64_t offset;
    int length;
};
int64_t PlaceRecordSpans(const std::string& stateFileBytes, std::vector<RecordSpan>& spans);

// What the writer knows of one place record of a state file.
struct SideRecord {
    std::string featureId, featureClass;
    std::vector<std::string> variants;  // code page 437, at most 31 bytes each
};

// The side files of a well-formed state file's bytes, given the facts of
// each place record in file order (records past the list get none). A file
// with nothing to say comes back empty.
// stamp is the state file's as it will stand in place (records/file_stamp.h).
std::string FeatureIdsBytes(const std::string& stateFileBytes, const FileStamp& stamp,
                            const std::vector<SideRecord>& records);
std::string VariantsBytes(const std::string& stateFileBytes, const FileStamp& stamp,
                          const std::vector<SideRecord>& records);

// The stamped check of the state file open as stateFd, of its header and
// county table as read: what its side files and indexes must name.
uint64_t StateFileCheck(int stateFd, const uint8_t* header,
                        const std::vector<std::string>& countyTable);

// The state file a search has open, as its side files and indexes must
// name it: its size and stamped check, and the check of its every byte
// (BytesCheck of the whole file), read through fd when first wanted.
struct StateNamed {
    int fd = -1;  // the state file open; -1: its bytes are not read
    int64_t size = 0;
    uint64_t stampedCheck = 0;
    int bytesKnown = 0;  // 0: not read yet, 1: bytesCheck holds, -1: unreadable
    uint64_t bytesCheck = 0;
    int64_t bytesRead = 0;  // of the state file, for its check
};
// Whether a side file or index whose head keeps these words of its state
// file was made from the state file named: of its size, and of its stamped
// check or, where the stamp differs (a copy, an installation, a backup put
// back), of its bytes' check. The bytes are read once for all of a state
// file's side files, and only when a stamp differs; a state file edited in
// place differs in both.
bool NamesState(StateNamed& state, int64_t sizeWord, uint64_t stampedWord, uint64_t bytesWord);

// A state file's place records as the side files' makers read them: after
// the header and the county table, in large windows.
struct PlaceRecordsOf {
    FileSource file;
    RecordReader reader;
    uint64_t headCheck = 0;  // the stamped check, as a side file records it
    uint64_t bytesCheck = 0;  // the check of the state file's every byte
    PlaceRecordsOf() = default;
    PlaceRecordsOf(const PlaceRecordsOf&) = delete;
    PlaceRecordsOf& operator=(const PlaceRecordsOf&) = delete;
    ~PlaceRecordsOf() { CloseSource(file); }
};
// Opens the state file at path and reads up to its first place record;
// false when it is not a file the search can read.
bool OpenPlaceRecords(const std::string& path, PlaceRecordsOf& at);

}  // namespace ts
