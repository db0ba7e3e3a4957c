#pragma once
// The side files tws-build writes beside a state file, which add what the
// state file's own layout has no room for, and leave it as it is:
//
//   TWS.XX.ids  for each place record, in file order: its GNIS feature id
//               and feature class
//   TWS.XX.var  the variant names of places (former names, other spellings),
//               each naming the record of its place
//
// Both begin with the same 48-byte head (records/side_file_layout.h): magic,
// the state file's size, its number of place records, its stamped check (of
// its header and county table, then its size, time of last write, device
// and inode), the number of entries, and a check of what follows the head.
// An entry names its record by offset (the variants: and length) and a check
// of the record's bytes. The stamp makes a build's side files its own: a
// state file edited in place, or written anew beside an older side file,
// no longer fits it.
//
// The ids are looked up, not read whole: after the head, a directory of
// blocks of 128 entries (the last may hold fewer), each as three words: the
// offset of its first record, where its entries end (counted from the end of
// the directory) and a check of its entries' bytes. An id is read by reading
// the directory once and then only the block that holds its record.
//
// The reading rule: a side file that does not fit its state file changes no
// answer. A head that names another size, header, county table or stamp, a body
// (the ids: a directory) whose check fails, an ids file whose entries are not
// one per record or whose blocks do not end where the file does is ignored
// whole; an ids block whose check fails or whose entries are not its records'
// in file order is ignored; an entry whose record is not at its offset with
// the bytes its check says is passed over.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "records/file_stamp.h"
#include "records/side_file_bytes.h"
#include "records/record_reader.h"
#include "search/match_record.h"

namespace ts {

class MatchSink;
struct SearchQuery;
struct StateRef;


struct FeatureFacts {
    int64_t offset = 0;
    uint64_t check = 0;
    std::string id, featureClass;
};

struct VariantEntry {
    int64_t offset = 0;
    int length = 0;
    uint64_t check = 0;
    std::string name;
};

struct IdsBlock {
    int64_t first = 0, end = 0;
    uint64_t check = 0;
};

// The ids file as far as it has been read: its directory, and the block
// read last.
struct FeatureIdsFile {
    bool opened = false;
    UniqueFd fd;  // from OpenSideFiles, when its head fits
    std::string head;  // as OpenSideFiles read it
    int64_t bodyStart = 0, entries = 0;
    std::vector<IdsBlock> blocks;  // empty when the file does not fit
    int64_t cached = -1;
    std::vector<FeatureFacts> block;
};

// The side files of the state file being searched, read when first needed.
struct SideFiles {
    std::string path;  // the state file's
    int64_t stateSize = 0;
    uint64_t headCheck = 0;  // the stamped check of the state file open
    // The state file open as its side files and indexes must name it: its
    // bytes' check read once, where a stamp differs (NamesState).
    StateNamed named;
    bool variantsRead = false;
    UniqueFd variantsFd;  // from OpenSideFiles, when its head fits, until read
    // A side file whose head names another state file was found.
    bool othersFile = false;
    FeatureIdsFile ids;
    std::vector<VariantEntry> variants;
    // The offsets of the records posted under their official names, in
    // order, so that a variant never posts a place a second time.
    std::vector<int64_t> posted;
    // Whether the ids and classes are read at all: only the outputs that
    // print them need them, and the ids file is as large as the state file.
    bool factsWanted = true;
    // The errno of a side file that is there but could not be opened: its
    // facts are missing from the answers, which the search reports.
    int openError = 0;
    // Whether the records handed over name their source (MatchRecord::
    // Source), so that Keep looks their facts up: for the passes over every
    // place, which keep a few of the places they are handed.
    bool factsOnKeep = false;
    // Bytes read from the side files, for the measurements.
    int64_t bytesRead = 0;
};

// A place record as read, where a sink may look its facts up.
struct RecordSource {
    SideFiles* side;
    int64_t offset;
    const uint8_t* bytes;
    int length;
};

// The feature id and class of a record from the ids file beside its state
// file, empty where it has none that fits.
void FactsOf(const RecordSource& source, std::string& id, std::string& featureClass);

// Readies the side files of a state file for the search, from the state
// file open as stateFd, its size and the header and county table the search
// has read: the ids and the variants are opened now, so that the search reads
// the files of one build. False when a side file names another state file
// while a build may be replacing them (the state file at the path is not the
// one open, or a side file was put there a moment ago, after the state file,
// and the build's temporary state file is there to be renamed after it): the
// caller opens the state file again, for a second at most (SettleTries,
// SettleMicroseconds apart), and then searches without what does not fit.
bool OpenSideFiles(SideFiles& side, const std::string& stateFilePath, int stateFd,
                   int64_t stateSize, const uint8_t* header,
                   const std::vector<std::string>& countyTable);
constexpr int SettleTries = 500;
constexpr int SettleMicroseconds = 2000;

// Adds the feature id and class of the record at offset, when the ids file
// fits it, and notes the record as posted.
void AddSideFacts(SideFiles& side, int64_t offset, const uint8_t* record, int length,
                  MatchRecord& m);

// The places of the state file whose variant names match the query, posted
// with the variant as MatchedName; only for the searches of places by name.
// The record bytes are read from fd. False when the sink stopped the search.
// Every variant entry that wanted takes, whose record fits, posted as its
// place with MatchedName set; false when the sink stopped.
bool EachVariant(SideFiles& side, const StateRef& state, int fd,
                 const std::vector<std::string>& countyTable, MatchSink& sink,
                 const std::function<bool(const VariantEntry&)>& wanted);

bool SearchVariants(const SearchQuery& q, const StateRef& state, SideFiles& side, int fd,
                    const std::vector<std::string>& countyTable, MatchSink& sink);

}  // namespace ts
