#include "search/name_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "names/fold_rules.h"
#include "records/bucket_table.h"
#include "records/index_layout.h"
#include "records/little_endian.h"
#include "search/coordinates.h"
#include "search/match_record.h"
#include "search/name_match.h"
#include "names/phonetic.h"
#include "records/record_reader.h"
#include "search/side_files.h"
#include "names/soundex.h"
#include "records/state_file_format.h"
#include "search/state_search.h"

namespace ts {

namespace {

// Each kind of index: its file's suffix and magic.
struct KindInfo {
    const char* suffix;
    char magic[9];
};
constexpr KindInfo Kinds[] = {{".nam", "TWSNAM4\n"},
                              {".sdx", "TWSSDX4\n"},
                              {".nar", "TWSNAR4\n"},
                              {".dmc", "TWSDMC4\n"},
                              {".geo", "TWSGEO4\n"}};

const KindInfo& InfoOf(IndexKind kind) {
    return Kinds[static_cast<int>(kind)];
}

// The fingerprint of the rules an index's keys were made by: the fold rules
// for the folded names and their codes, none for the cells.
uint64_t RulesOf(IndexKind kind) {
    return kind == IndexKind::Cells ? 0 : FoldRulesFingerprint();
}

constexpr size_t HeadBytes = NameHeadBytes;
constexpr size_t EntryBytes = BucketRowBytes;
// No bucket tws-build writes is larger: a state's records under one name.
constexpr int64_t LargestBucket = int64_t{1} << 26;
// Keys in a bucket, on the average.
constexpr size_t KeysABucket = 4;

void PutInt64(std::string& out, uint64_t v) {
    PutLittleEndian(out, v, 8);
}

void PutInt32(std::string& out, uint32_t v) {
    PutLittleEndian(out, v, 4);
}

uint64_t GetInt(const unsigned char* p, int bytes) {
    return GetLittleEndian(p, bytes);
}

uint64_t EntryCheck(const unsigned char* entry, uint64_t bucket) {
    std::string number;
    PutInt64(number, bucket);
    return BytesCheck(entry, 24, BytesCheck(number.data(), number.size()));
}

uint64_t BucketOf(std::string_view key, uint64_t buckets) {
    return BytesCheck(key.data(), key.size()) % buckets;
}

// The keys of a state file's records: each key's bytes one after another,
// and for each its place there and the record it names.
struct KeyList {
    std::string text;
    struct Entry {
        uint32_t at, length;
        NamePosting posting;
    };
    std::vector<Entry> entries;
    std::string_view Key(const Entry& e) const { return {text.data() + e.at, e.length}; }
};

// The folded name of every place record, read as the search reads them,
// and the check of the header and county table; false when the file is
// not one the search can read, a folded name is too long to index, or the
// records are not in the order of their first bytes (the groups of such a
// file hold fewer records than bear their initial: only the groups' reading
// gives its answers).
bool ReadKeys(const std::string& path, IndexKind kind, KeyList& keys, uint64_t& headCheck,
              uint64_t& bytesCheck, int64_t& size) {
    PlaceRecordsOf at;
    if (!OpenPlaceRecords(path, at))
        return false;
    const FileSource& f = at.file;
    RecordReader& reader = at.reader;
    headCheck = at.headCheck;
    bytesCheck = at.bytesCheck;
    size = f.length;
    Record r;
    std::vector<std::string> of;
    int lastInitial = -1;
    while (ReadRecord(reader, r)) {
        const int initial = FirstByte(r.data, r.NameLength());
        RecordKeys(kind, r.data, r.length, of);
        if (initial < lastInitial)
            return false;
        lastInitial = initial;
        const NamePosting posting{ReaderOffset(reader) - r.length, BytesCheck(r.data, r.length)};
        for (const std::string& k : of) {
            if (k.size() > 255 || keys.text.size() + k.size() > UINT32_MAX)
                return false;
            keys.entries.push_back({static_cast<uint32_t>(keys.text.size()),
                                    static_cast<uint32_t>(k.size()), posting});
            keys.text += k;
        }
    }
    return true;
}

// The distinct keys in increasing order, for the walks over them, as
// name_index.h lays them out: the top directory (its length and check, then
// for each page its first key, where the page ends, its check and where its
// first block begins), the pages (for each block its first key, where it
// ends and its check), then the blocks, each key as its length and bytes.
std::string SortedKeys(const KeyList& keys, size_t blockBytes, size_t pageBytes) {
    std::string top, pages, page, directory, blocks, block, first, pageFirst;
    int64_t pageBlocksBegin = 0;
    auto closePage = [&] {
        if (page.empty())
            return;
        pages += page;
        top.push_back(static_cast<char>(pageFirst.size()));
        top += pageFirst;
        PutInt64(top, pages.size());
        PutInt64(top, BytesCheck(page.data(), page.size()));
        PutInt64(top, static_cast<uint64_t>(pageBlocksBegin));
        page.clear();
    };
    auto close = [&] {
        if (block.empty())
            return;
        if (page.empty()) {
            pageFirst = first;
            pageBlocksBegin = static_cast<int64_t>(blocks.size());
        }
        blocks += block;
        page.push_back(static_cast<char>(first.size()));
        page += first;
        PutInt64(page, blocks.size());
        PutInt64(page, BytesCheck(block.data(), block.size()));
        block.clear();
        if (page.size() >= pageBytes)
            closePage();
    };
    for (size_t i = 0; i < keys.entries.size(); ++i) {
        const std::string_view key = keys.Key(keys.entries[i]);
        if (i > 0 && key == keys.Key(keys.entries[i - 1]))
            continue;
        if (block.empty())
            first = key;
        block.push_back(static_cast<char>(key.size()));
        block += key;
        if (block.size() >= blockBytes)
            close();
    }
    close();
    closePage();
    std::string out;
    PutInt64(out, top.size());
    PutInt64(out, BytesCheck(top.data(), top.size()));
    return out + top + pages + blocks;
}

// The keys in increasing order, each key's records in file order (keys are
// read in file order, and a record bears a key once).
void SortKeys(KeyList& keys) {
    std::sort(keys.entries.begin(), keys.entries.end(),
              [&](const KeyList::Entry& a, const KeyList::Entry& b) {
                  const std::string_view ak = keys.Key(a), bk = keys.Key(b);
                  if (ak != bk)
                      return ak < bk;
                  return a.posting.offset < b.posting.offset;
              });
}

// The buckets' bytes one after another, bucket by bucket, each bucket's keys
// in increasing order, with where each bucket ends.
std::string BucketBodies(const KeyList& keys, uint64_t buckets, std::vector<uint64_t>& ends) {
    // Each distinct key (its first entry) by bucket, in key order within one.
    struct Group {
        uint64_t bucket;
        size_t first, count;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < keys.entries.size();) {
        size_t j = i;
        const std::string_view key = keys.Key(keys.entries[i]);
        while (j < keys.entries.size() && keys.Key(keys.entries[j]) == key) ++j;
        groups.push_back({BucketOf(key, buckets), i, j - i});
        i = j;
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.bucket < b.bucket; });
    std::string body;
    ends.assign(buckets, 0);
    for (const Group& g : groups) {
        const std::string_view key = keys.Key(keys.entries[g.first]);
        body.push_back(static_cast<char>(key.size()));
        body += key;
        PutInt32(body, static_cast<uint32_t>(g.count));
        for (size_t k = g.first; k < g.first + g.count; ++k) {
            PutInt64(body, static_cast<uint64_t>(keys.entries[k].posting.offset));
            PutInt64(body, keys.entries[k].posting.check);
        }
        ends[g.bucket] = body.size();
    }
    // A bucket without keys ends where the one before it does.
    for (uint64_t b = 1; b < buckets; ++b) ends[b] = std::max(ends[b], ends[b - 1]);
    return body;
}

}  // namespace

std::string CellKey(int latitudeCell, int longitudeCell) {
    std::string key;
    for (const int v : {latitudeCell + 32768, longitudeCell + 32768}) {
        key.push_back(static_cast<char>((v >> 8) & 0xFF));
        key.push_back(static_cast<char>(v & 0xFF));
    }
    return key;
}

bool CellOfKey(std::string_view key, int& latitudeCell, int& longitudeCell) {
    if (key.size() != 4)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    latitudeCell = ((p[0] << 8) | p[1]) - 32768;
    longitudeCell = ((p[2] << 8) | p[3]) - 32768;
    return true;
}

void RecordKeys(IndexKind kind, const uint8_t* record, int recordLength,
                std::vector<std::string>& keys) {
    keys.clear();
    if (kind == IndexKind::Cells) {
        double latitude = 0, longitude = 0;
        DecimalDegrees(record + recordLength - PositionBytes, latitude, longitude);
        keys.push_back(CellKey(static_cast<int>(std::floor(latitude * CellsADegree)),
                               static_cast<int>(std::floor(longitude * CellsADegree))));
        return;
    }
    const uint8_t* name = record;
    const int length = recordLength - ShortestPlaceRecord;
    std::string folded;
    FoldStoredName(CitySounds, name, length, folded);  // as CityExact folds too
    switch (kind) {
        case IndexKind::Names: keys.push_back(folded); break;
        case IndexKind::Classic: {
            // The code of the bytes as stored, and of the folded name.
            if (length > 0) {
                char code[4];
                SoundexInto(name, length, code);
                keys.push_back(std::string(1, 'B').append(code, 4));
            }
            if (!folded.empty()) {
                char code[4];
                SoundexInto(reinterpret_cast<const uint8_t*>(folded.data()),
                            static_cast<int>(folded.size()), code);
                keys.push_back(std::string(1, 'F').append(code, 4));
            }
            break;
        }
        case IndexKind::Nara:
            if (!folded.empty())
                keys.push_back(NaraSoundex(folded));
            break;
        case IndexKind::DaitchMokotoff:
            if (!folded.empty())
                keys = DaitchMokotoff(folded);
            break;
        case IndexKind::Cells: break;
    }
}

std::string IndexPath(const std::string& stateFilePath, IndexKind kind) {
    return stateFilePath + InfoOf(kind).suffix;
}

std::string IndexBytes(const std::string& stateFilePath, IndexKind kind, size_t keyBlockBytes,
                       size_t keyPageBytes) {
    KeyList keys;
    uint64_t headCheck = 0, bytesCheck = 0;
    int64_t size = 0;
    if (!ReadKeys(stateFilePath, kind, keys, headCheck, bytesCheck, size) || keys.entries.empty())
        return "";
    const size_t places = keys.entries.size();
    SortKeys(keys);
    size_t distinct = 0;
    for (size_t i = 0; i < places; ++i)
        distinct += i == 0 || keys.Key(keys.entries[i]) != keys.Key(keys.entries[i - 1]);
    const uint64_t buckets = std::max<size_t>(1, distinct / KeysABucket);
    std::vector<uint64_t> ends;
    const std::string body = BucketBodies(keys, buckets, ends);
    const std::string sorted = SortedKeys(keys, keyBlockBytes, keyPageBytes);
    keys = KeyList();
    std::string out(InfoOf(kind).magic, 8);
    out.reserve(HeadBytes + buckets * EntryBytes + body.size() + sorted.size());
    PutInt64(out, static_cast<uint64_t>(size));
    PutInt64(out, places);
    PutInt64(out, headCheck);
    PutInt64(out, RulesOf(kind));
    PutInt64(out, buckets);
    PutInt64(out, HeadBytes + buckets * EntryBytes + body.size());  // where the sorted keys begin
    PutInt64(out, sorted.size());
    PutInt64(out, bytesCheck);
    PutInt64(out, BytesCheck(out.data(), out.size()));
    for (uint64_t b = 0, at = 0; b < buckets; at = ends[b], ++b) {
        const size_t entry = out.size();
        PutInt64(out, at);
        PutInt64(out, ends[b]);
        PutInt64(out, BytesCheck(body.data() + at, ends[b] - at));
        PutInt64(out, EntryCheck(reinterpret_cast<const unsigned char*>(out.data() + entry), b));
    }
    out += body;
    out += sorted;
    return out;
}

bool OpenIndex(NameIndex& index, const std::string& stateFilePath, IndexKind kind,
               int64_t stateSize, uint64_t headCheck) {
    StateNamed state;
    state.size = stateSize;
    state.stampedCheck = headCheck;
    return OpenIndex(index, stateFilePath, kind, state);
}

bool OpenIndex(NameIndex& index, const std::string& stateFilePath, IndexKind kind,
               StateNamed& state) {
    if (index.opened)
        return index.fits;
    index.opened = true;
    UniqueFd fd(open(IndexPath(stateFilePath, kind).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    unsigned char h[HeadBytes];
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(HeadBytes) ||
        PreadFully(fd.Get(), h, HeadBytes, 0) != static_cast<ssize_t>(HeadBytes))
        return false;
    index.bytesRead += HeadBytes;
    const auto buckets = static_cast<int64_t>(GetInt(h + NameBucketsAt, 8));
    const auto keysAt = static_cast<int64_t>(GetInt(h + NameKeysAt, 8));
    const auto keysBytes = static_cast<int64_t>(GetInt(h + NameKeysBytesAt, 8));
    // An index made under other fold rules holds other keys: an exact search
    // would miss what the rules now fold alike.
    if (std::memcmp(h + NameMagicAt, InfoOf(kind).magic, 8) != 0 ||
        GetInt(h + NameRulesAt, 8) != RulesOf(kind) ||
        GetInt(h + NameHeadCheckAt, 8) != BytesCheck(h, NameHeadCheckAt) ||
        !NamesState(state, static_cast<int64_t>(GetInt(h + NameStateSizeAt, 8)),
                    GetInt(h + NameStateCheckAt, 8), GetInt(h + NameStateBytesAt, 8)) ||
        buckets <= 0 || buckets > st.st_size / static_cast<int64_t>(EntryBytes) || keysAt < 0 ||
        keysBytes < 0 || keysAt > st.st_size || keysBytes != st.st_size - keysAt)
        return false;
    index.keysAt = keysAt;
    index.fd = std::move(fd);
    index.size = st.st_size;
    index.buckets = buckets;
    index.fits = true;
    return true;
}

namespace {

// The bucket table of an index that fits.
BucketTable TableOf(const NameIndex& index) {
    return {index.fd.Get(), static_cast<int64_t>(HeadBytes), index.buckets, index.size,
            LargestBucket};
}

}  // namespace

bool BucketBytes(NameIndex& index, std::string_view key, int64_t& bytes) {
    bytes = 0;
    if (!index.fits)
        return false;
    const uint64_t b = BucketOf(key, static_cast<uint64_t>(index.buckets));
    BucketRowRead row;
    if (!ReadBucketRow(TableOf(index), b, [b](const unsigned char* e) { return EntryCheck(e, b); },
                       row, index.bytesRead))
        return false;
    bytes = row.end - row.begin;
    return true;
}

bool LookUpName(NameIndex& index, std::string_view key, std::vector<NamePosting>& postings) {
    postings.clear();
    if (!index.fits)
        return false;
    const uint64_t b = BucketOf(key, static_cast<uint64_t>(index.buckets));
    const BucketTable table = TableOf(index);
    BucketRowRead row;
    std::string body;
    if (!ReadBucketRow(table, b, [b](const unsigned char* e) { return EntryCheck(e, b); }, row,
                       index.bytesRead) ||
        !ReadBucketBody(table, row, body, index.bytesRead))
        return false;
    // Every key of the bucket read, so that one out of order is seen.
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    size_t at = 0;
    std::string_view previous;
    bool first = true;
    while (at < body.size()) {
        const size_t n = p[at];
        if (body.size() - at < 1 + n + 4)
            return false;
        const std::string_view k(body.data() + at + 1, n);
        const uint64_t count = GetInt(p + at + 1 + n, 4);
        at += 1 + n + 4;
        if ((!first && k <= previous) || count == 0 || (body.size() - at) / 16 < count)
            return false;
        first = false;
        previous = k;
        int64_t last = -1;
        for (uint64_t i = 0; i < count; ++i, at += 16) {
            const NamePosting posting{static_cast<int64_t>(GetInt(p + at, 8)), GetInt(p + at + 8, 8)};
            if (posting.offset <= last)
                return false;
            last = posting.offset;
            if (k == key)
                postings.push_back(posting);
        }
    }
    return true;
}

namespace {

constexpr int BytesBefore = 2 * ShortestPlaceRecord - 1;
constexpr int BytesAfter = PlaceNameWidth + ShortestPlaceRecord;
// The most bytes one read fetches for the records of several postings.
constexpr int64_t LargestRead = 64 * 1024;

// The record of a posting from the file's bytes [from, from + n), which
// hold the bytes its check needs.
bool RecordInBytes(const uint8_t* buffer, int64_t from, int64_t length, int64_t firstPlace,
                   const NamePosting& p, IndexedRecords& out) {
    const int64_t lo = std::max(firstPlace, p.offset - BytesBefore);
    const int64_t hi = std::min(length, p.offset + BytesAfter);
    const uint8_t* bytes = buffer + (lo - from);
    const auto want = static_cast<size_t>(hi - lo);
    const int at = static_cast<int>(p.offset - lo);
    if (p.offset != firstPlace) {
        if (at < ShortestPlaceRecord || bytes[at - ShortestPlaceRecord] != RecordSeparator ||
            std::memchr(bytes, RecordSeparator, static_cast<size_t>(at - ShortestPlaceRecord)) != nullptr)
            return false;
    }
    const auto* sep = static_cast<const uint8_t*>(
        std::memchr(bytes + at, RecordSeparator, want - static_cast<size_t>(at)));
    if (!sep || sep + ShortestPlaceRecord > bytes + want)
        return false;
    const auto size = static_cast<size_t>(sep + ShortestPlaceRecord - (bytes + at));
    if (BytesCheck(bytes + at, size) != p.check)
        return false;
    out.bytes.append(reinterpret_cast<const char*>(bytes + at), size);
    out.ends.push_back(out.bytes.size());
    return true;
}

}  // namespace

bool ReadIndexedRecords(FileSource& f, int64_t firstPlace, const std::vector<NamePosting>& postings,
                        std::vector<std::string>& out) {
    IndexedRecords records;
    out.clear();
    if (!ReadIndexedRecords(f, firstPlace, postings, records))
        return false;
    out.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) out.emplace_back(records[i]);
    return true;
}

bool ReadIndexedRecords(FileSource& f, int64_t firstPlace, const std::vector<NamePosting>& postings,
                        IndexedRecords& out) {
    out.bytes.clear();
    out.ends.clear();
    out.ends.reserve(postings.size());
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < postings.size();) {
        const NamePosting& first = postings[i];
        if (first.offset < firstPlace || first.offset > f.length - ShortestPlaceRecord ||
            (i > 0 && first.offset <= postings[i - 1].offset))
            return false;
        // The postings whose bytes lie close enough to come in one read, each
        // within a window of the one before.
        const int64_t from = std::max(firstPlace, first.offset - BytesBefore);
        size_t j = i + 1;
        while (j < postings.size() && postings[j].offset > postings[j - 1].offset &&
               postings[j].offset - postings[j - 1].offset <= WindowSize &&
               postings[j].offset <= f.length - ShortestPlaceRecord &&
               postings[j].offset + BytesAfter - from <= LargestRead)
            ++j;
        const int64_t to = std::min(f.length, postings[j - 1].offset + BytesAfter);
        buffer.resize(static_cast<size_t>(to - from));
        if (PreadFully(f.fd, buffer.data(), buffer.size(), from) != static_cast<ssize_t>(buffer.size()))
            return false;
        f.bytesFetched += to - from;
        for (size_t k = i; k < j; ++k)
            if (!RecordInBytes(buffer.data(), from, f.length, firstPlace, postings[k], out))
                return false;
        i = j;
    }
    return true;
}

}  // namespace ts
