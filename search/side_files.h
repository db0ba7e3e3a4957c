#pragma once
// The side files tws-build writes beside a state file, which add what the
// state file's own layout has no room for, and leave it as it is:
//
//   TWS.XX.ids  for each place record, in file order: its GNIS feature id
//               and feature class
//   TWS.XX.var  the variant names of places (former names, other spellings),
//               each naming the record of its place
//
// Both begin with the same 48-byte head of little-endian words:
//   magic (8 bytes: "TWSIDS1\n" or "TWSVAR1\n"), the state file's size, its
//   number of place records, a check of its header and county table, the
//   number of entries, and a check of every byte after the head.
// An entry names its record by offset, length and a check of the record's
// bytes. Checks are 64-bit FNV-1a. Nothing in them depends on the time of
// the build, so a build of the same input writes the same bytes.
//
// The reading rule: a side file that does not fit its state file changes no
// answer. A head that names another size, header or county table, a body
// whose check fails, or an ids file whose entries are not one per record is
// ignored whole; an entry whose record is not at its offset with the bytes
// its check says is passed over.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/match_record.h"

namespace ts {

class MatchSink;
struct SearchQuery;
struct StateRef;

// 64-bit FNV-1a of bytes.
uint64_t BytesCheck(const void* bytes, size_t n, uint64_t check = 0xcbf29ce484222325ULL);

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
std::string FeatureIdsBytes(const std::string& stateFileBytes,
                            const std::vector<SideRecord>& records);
std::string VariantsBytes(const std::string& stateFileBytes,
                          const std::vector<SideRecord>& records);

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

// The side files of the state file being searched, read when first needed.
struct SideFiles {
    std::string path;  // the state file's
    int64_t stateSize = 0;
    uint64_t headCheck = 0;
    bool idsRead = false, variantsRead = false;
    std::vector<FeatureFacts> ids;  // empty when there is none that fits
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
};

// Readies the side files of a state file for the search, from its size and
// the header and county table the search has read.
void OpenSideFiles(SideFiles& side, const std::string& stateFilePath, int64_t stateSize,
                   const uint8_t* header, const std::vector<std::string>& countyTable);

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
