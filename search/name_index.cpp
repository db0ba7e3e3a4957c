#include "search/name_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "names/fold_rules.h"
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
constexpr KindInfo Kinds[] = {{".nam", "TWSNAM2\n"},
                              {".sdx", "TWSSDX2\n"},
                              {".nar", "TWSNAR2\n"},
                              {".dmc", "TWSDMC2\n"},
                              {".geo", "TWSGEO2\n"}};

const KindInfo& InfoOf(IndexKind kind) {
    return Kinds[static_cast<int>(kind)];
}

// The fingerprint of the rules an index's keys were made by: the fold rules
// for the folded names and their codes, none for the cells.
uint64_t RulesOf(IndexKind kind) {
    return kind == IndexKind::Cells ? 0 : FoldRulesFingerprint();
}

constexpr size_t HeadBytes = NameHeadBytes;
// The sorted keys are written in blocks of about this many bytes.
constexpr size_t KeyBlockBytes = 2048;
// No directory of sorted keys is larger than this (a key and two words a block).
constexpr int64_t LargestDirectory = int64_t{1} << 26;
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
              int64_t& size) {
    PlaceRecordsOf at;
    if (!OpenPlaceRecords(path, at))
        return false;
    const FileSource& f = at.file;
    RecordReader& reader = at.reader;
    headCheck = at.headCheck;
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

// The distinct keys in increasing order, for the walks over them: a
// directory (its length and check, then for each block its first key, where
// the block ends and its check), then the blocks, each key as its length
// and bytes.
std::string SortedKeys(const KeyList& keys) {
    std::string directory, blocks, block, first;
    auto close = [&] {
        if (block.empty())
            return;
        blocks += block;
        directory.push_back(static_cast<char>(first.size()));
        directory += first;
        PutInt64(directory, blocks.size());
        PutInt64(directory, BytesCheck(block.data(), block.size()));
        block.clear();
    };
    for (size_t i = 0; i < keys.entries.size(); ++i) {
        const std::string_view key = keys.Key(keys.entries[i]);
        if (i > 0 && key == keys.Key(keys.entries[i - 1]))
            continue;
        if (block.empty())
            first = key;
        block.push_back(static_cast<char>(key.size()));
        block += key;
        if (block.size() >= KeyBlockBytes)
            close();
    }
    close();
    std::string out;
    PutInt64(out, directory.size());
    PutInt64(out, BytesCheck(directory.data(), directory.size()));
    return out + directory + blocks;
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

std::string IndexBytes(const std::string& stateFilePath, IndexKind kind) {
    KeyList keys;
    uint64_t headCheck = 0;
    int64_t size = 0;
    if (!ReadKeys(stateFilePath, kind, keys, headCheck, size) || keys.entries.empty())
        return "";
    const size_t places = keys.entries.size();
    SortKeys(keys);
    size_t distinct = 0;
    for (size_t i = 0; i < places; ++i)
        distinct += i == 0 || keys.Key(keys.entries[i]) != keys.Key(keys.entries[i - 1]);
    const uint64_t buckets = std::max<size_t>(1, distinct / KeysABucket);
    std::vector<uint64_t> ends;
    const std::string body = BucketBodies(keys, buckets, ends);
    const std::string sorted = SortedKeys(keys);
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
        static_cast<int64_t>(GetInt(h + NameStateSizeAt, 8)) != stateSize ||
        GetInt(h + NameStateCheckAt, 8) != headCheck || GetInt(h + NameRulesAt, 8) != RulesOf(kind) ||
        GetInt(h + NameHeadCheckAt, 8) != BytesCheck(h, NameHeadCheckAt) ||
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

bool BucketBytes(NameIndex& index, std::string_view key, int64_t& bytes) {
    bytes = 0;
    if (!index.fits)
        return false;
    const uint64_t b = BucketOf(key, static_cast<uint64_t>(index.buckets));
    unsigned char e[EntryBytes];
    if (PreadFully(index.fd.Get(), e, EntryBytes, static_cast<off_t>(HeadBytes + EntryBytes * b)) !=
            static_cast<ssize_t>(EntryBytes) ||
        GetInt(e + BucketRowCheckAt, 8) != EntryCheck(e, b))
        return false;
    index.bytesRead += EntryBytes;
    const auto begin = static_cast<int64_t>(GetInt(e + BucketBeginAt, 8)),
               end = static_cast<int64_t>(GetInt(e + BucketEndAt, 8));
    if (begin > end)
        return false;
    bytes = end - begin;
    return true;
}

bool LookUpName(NameIndex& index, std::string_view key, std::vector<NamePosting>& postings) {
    postings.clear();
    if (!index.fits)
        return false;
    const uint64_t b = BucketOf(key, static_cast<uint64_t>(index.buckets));
    unsigned char e[EntryBytes];
    const int64_t bodyStart = static_cast<int64_t>(HeadBytes + EntryBytes * index.buckets);
    if (PreadFully(index.fd.Get(), e, EntryBytes, static_cast<off_t>(HeadBytes + EntryBytes * b)) !=
            static_cast<ssize_t>(EntryBytes) ||
        GetInt(e + BucketRowCheckAt, 8) != EntryCheck(e, b))
        return false;
    index.bytesRead += EntryBytes;
    const auto begin = static_cast<int64_t>(GetInt(e + BucketBeginAt, 8)),
               end = static_cast<int64_t>(GetInt(e + BucketEndAt, 8));
    if (begin < 0 || begin > end || end - begin > LargestBucket || end > index.size - bodyStart)
        return false;
    std::string body(static_cast<size_t>(end - begin), '\0');
    if (PreadFully(index.fd.Get(), body.data(), body.size(), bodyStart + begin) !=
            static_cast<ssize_t>(body.size()) ||
        BytesCheck(body.data(), body.size()) != GetInt(e + BucketBytesCheckAt, 8))
        return false;
    index.bytesRead += static_cast<int64_t>(body.size());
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

// A walk forward over the sorted keys, a block read when the walk reaches
// it; every key is checked to come after the one before.
struct KeyWalk {
    struct Block {
        std::string first;
        int64_t end = 0;
        uint64_t check = 0;
    };
    explicit KeyWalk(NameIndex& i) : index(i) {}
    NameIndex& index;
    std::vector<Block> blocks;
    int64_t blocksAt = 0;
    size_t current = 0;
    bool loaded = false, failed = false, keepsBlocks = false;
    std::string bytes, last;
    size_t at = 0;

    bool Open() {
        unsigned char h[16];
        if (PreadFully(index.fd.Get(), h, 16, index.keysAt) != 16)
            return false;
        const auto length = static_cast<int64_t>(GetInt(h, 8));
        if (length < 0 || length > LargestDirectory || length > index.size - index.keysAt - 16)
            return false;
        std::string d(static_cast<size_t>(length), '\0');
        if (PreadFully(index.fd.Get(), d.data(), d.size(), index.keysAt + 16) !=
                static_cast<ssize_t>(d.size()) ||
            BytesCheck(d.data(), d.size()) != GetInt(h + 8, 8))
            return false;
        index.bytesRead += 16 + length;
        blocksAt = index.keysAt + 16 + length;
        const auto* p = reinterpret_cast<const unsigned char*>(d.data());
        for (size_t i = 0; i < d.size();) {
            const size_t n = p[i];
            if (d.size() - i < 1 + n + 16)
                return false;
            Block b{d.substr(i + 1, n), static_cast<int64_t>(GetInt(p + i + 1 + n, 8)),
                    GetInt(p + i + 1 + n + 8, 8)};
            const int64_t begin = blocks.empty() ? 0 : blocks.back().end;
            if (b.end <= begin || b.end > index.size - blocksAt ||
                (!blocks.empty() && b.first <= blocks.back().first))
                return false;
            blocks.push_back(std::move(b));
            i += 1 + n + 16;
        }
        return true;
    }
    // The blocks read and found good (their number, and where their bytes
    // stand in held), for the walks that come back to a block.
    struct Held {
        size_t number, at, size;
    };
    std::vector<Held> good;
    std::string held;
    bool Load(size_t b) {
        for (const Held& h : good)
            if (h.number == b) {
                bytes.assign(held, h.at, h.size);
                current = b;
                loaded = true;
                at = 0;
                return true;
            }
        const int64_t begin = b == 0 ? 0 : blocks[b - 1].end;
        bytes.assign(static_cast<size_t>(blocks[b].end - begin), '\0');
        if (PreadFully(index.fd.Get(), bytes.data(), bytes.size(), blocksAt + begin) !=
                static_cast<ssize_t>(bytes.size()) ||
            BytesCheck(bytes.data(), bytes.size()) != blocks[b].check ||
            static_cast<size_t>(static_cast<unsigned char>(bytes[0])) + 1 > bytes.size() ||
            std::string_view(bytes).substr(1, static_cast<unsigned char>(bytes[0])) != blocks[b].first) {
            failed = true;
            return false;
        }
        index.bytesRead += static_cast<int64_t>(bytes.size());
        if (keepsBlocks) {
            good.push_back({b, held.size(), bytes.size()});
            held += bytes;
        }
        current = b;
        loaded = true;
        at = 0;
        return true;
    }
    // The next key; false at the end, or when a block does not fit.
    bool Next(std::string& key) {
        for (;;) {
            if (loaded && at < bytes.size()) {
                const size_t n = static_cast<unsigned char>(bytes[at]);
                if (bytes.size() - at < 1 + n) {
                    failed = true;
                    return false;
                }
                key.assign(bytes, at + 1, n);
                at += 1 + n;
                if (!last.empty() && key <= last) {
                    failed = true;
                    return false;
                }
                last = key;
                return true;
            }
            const size_t b = loaded ? current + 1 : 0;
            if (b >= blocks.size() || !Load(b))
                return false;
        }
    }
    // Back to the beginning, for another walk over the keys.
    void Rewind() {
        at = 0;
        last.clear();
    }
    // On to the first key at or after target (after a Rewind, any target).
    void Seek(const std::string& target) {
        const auto it = std::upper_bound(blocks.begin(), blocks.end(), target,
                                         [](const std::string& t, const Block& b) { return t < b.first; });
        const size_t b = it == blocks.begin() ? 0 : static_cast<size_t>(it - blocks.begin()) - 1;
        if ((!loaded || b != current) && !Load(b))
            return;
        while (at < bytes.size()) {
            const size_t n = static_cast<unsigned char>(bytes[at]);
            if (bytes.size() - at < 1 + n ||
                std::string_view(bytes).substr(at + 1, n) >= std::string_view(target))
                return;
            at += 1 + n;
        }
    }
};

// The smallest text after every text that begins with prefix; empty when
// there is none.
std::string After(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
    if (!prefix.empty())
        prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// The row of the edit table for one more letter of a key, as EditDistance
// makes it; the smallest value of the row.
int NextRow(const int* back2, const int* back1, int* row, int i, const std::string& key,
            std::string_view query) {
    const int m = static_cast<int>(query.size());
    row[0] = i;
    int best = row[0];
    for (int j = 1; j <= m; ++j) {
        const int cost = key[i - 1] == query[j - 1] ? 0 : 1;
        int v = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
        if (i > 1 && j > 1 && key[i - 1] == query[j - 2] && key[i - 2] == query[j - 1])
            v = std::min(v, back2[j - 2] + 1);
        row[j] = v;
        best = std::min(best, v);
    }
    return best;
}

}  // namespace

bool AllKeys(NameIndex& index, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    std::string key;
    while (walk.Next(key)) out.push_back(key);
    return !walk.failed;
}

bool KeysNear(NameIndex& index, std::string_view query, int limit, std::vector<std::string>& out,
              bool trimmed) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    const size_t width = query.size() + 1;
    // rows holds the table's rows for the letters of prefix, one a letter.
    std::vector<int> rows(width);
    for (size_t j = 0; j < width; ++j) rows[j] = static_cast<int>(j);
    std::string prefix, key;
    bool more = walk.Next(key);
    while (more && !walk.failed) {
        size_t common = 0;
        while (common < prefix.size() && common < key.size() && prefix[common] == key[common]) ++common;
        prefix.resize(common);
        rows.resize((common + 1) * width);
        bool tooFar = false;
        for (size_t i = common + 1; i <= key.size() && !tooFar; ++i) {
            rows.resize((i + 1) * width);
            const int* back2 = i >= 2 ? &rows[(i - 2) * width] : nullptr;
            // Blanks that may end the key are measured as none.
            tooFar = NextRow(back2, &rows[(i - 1) * width], &rows[i * width], static_cast<int>(i),
                             key, query) > limit &&
                     !(trimmed && key[i - 1] == ' ');
            prefix.push_back(key[i - 1]);
        }
        if (tooFar) {
            // No key that begins so can come within the limit.
            const std::string next = After(prefix);
            if (next.empty())
                break;
            walk.Seek(next);
        } else {
            size_t end = key.size();
            while (trimmed && end > 0 && key[end - 1] == ' ') --end;
            if (std::abs(static_cast<int>(end) - static_cast<int>(query.size())) <= limit &&
                rows[end * width + query.size()] <= limit)
                out.push_back(key);
        }
        more = walk.Next(key);
    }
    return !walk.failed;
}

namespace {

// The walk's keys that are spelled, once the bytes of skipped are left out
// of them, into out: a key that cannot begin a spelling sends the walk on
// to the next key that may.
void SpelledKeys(KeyWalk& walk, const std::string& spelled, std::string_view skipped,
                 std::vector<std::string>& out) {
    std::string key, next;
    while (!walk.failed && walk.Next(key)) {
        size_t i = 0, j = 0;
        for (; i < key.size(); ++i) {
            if (skipped.find(key[i]) != std::string_view::npos)
                continue;
            if (j < spelled.size() && key[i] == spelled[j]) {
                ++j;
                continue;
            }
            break;
        }
        if (i == key.size()) {
            if (j == spelled.size())
                out.push_back(key);
            continue;
        }
        // The least byte after key[i] that may stand there.
        const auto here = static_cast<unsigned char>(key[i]);
        int least = 256;
        for (const char c : skipped)
            if (static_cast<unsigned char>(c) > here)
                least = std::min(least, static_cast<int>(static_cast<unsigned char>(c)));
        if (j < spelled.size() && static_cast<unsigned char>(spelled[j]) > here)
            least = std::min(least, static_cast<int>(static_cast<unsigned char>(spelled[j])));
        next.assign(key, 0, i);
        if (least < 256)
            next.push_back(static_cast<char>(least));
        else
            next = After(next);
        if (next.empty())
            return;
        walk.Seek(next);
    }
}

}  // namespace

bool KeysSpelled(NameIndex& index, const std::vector<std::string>& spellings,
                 std::string_view skipped, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    walk.keepsBlocks = true;
    for (const std::string& spelled : spellings) {
        walk.Rewind();
        walk.Seek(std::string());
        SpelledKeys(walk, spelled, skipped, out);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !walk.failed;
}

bool KeysBeginning(NameIndex& index, std::string_view prefix, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    walk.Seek(std::string(prefix));
    std::string key;
    while (walk.Next(key) && key.compare(0, prefix.size(), prefix) == 0) out.push_back(key);
    return !walk.failed;
}

namespace {

constexpr int BytesBefore = 2 * ShortestPlaceRecord - 1;
constexpr int BytesAfter = PlaceNameWidth + ShortestPlaceRecord;
// The most bytes one read fetches for the records of several postings.
constexpr int64_t LargestRead = 64 * 1024;

// The record of a posting from the file's bytes [from, from + n), which
// hold the bytes its check needs.
bool RecordInBytes(const uint8_t* buffer, int64_t from, int64_t length, int64_t firstPlace,
                   const NamePosting& p, std::string& out) {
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
    out.assign(reinterpret_cast<const char*>(bytes + at), size);
    return true;
}

}  // namespace

bool ReadIndexedRecords(FileSource& f, int64_t firstPlace, const std::vector<NamePosting>& postings,
                        std::vector<std::string>& out) {
    out.assign(postings.size(), std::string());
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
            if (!RecordInBytes(buffer.data(), from, f.length, firstPlace, postings[k], out[k]))
                return false;
        i = j;
    }
    return true;
}

}  // namespace ts
