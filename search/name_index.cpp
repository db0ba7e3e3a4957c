#include "search/name_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "search/name_match.h"
#include "search/record_reader.h"
#include "search/side_files.h"
#include "search/state_file_format.h"
#include "search/state_search.h"

namespace ts {

namespace {

constexpr char Magic[8] = {'T', 'W', 'S', 'N', 'A', 'M', '1', '\n'};
constexpr size_t HeadBytes = 48;
constexpr size_t EntryBytes = 32;
// No bucket tws-build writes is larger: a state's records under one name.
constexpr int64_t LargestBucket = int64_t{1} << 26;
// Keys in a bucket, on the average.
constexpr size_t KeysABucket = 4;

void PutInt64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutInt32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t GetInt(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

uint64_t EntryCheck(const unsigned char* entry, uint64_t bucket) {
    std::string number;
    PutInt64(number, bucket);
    return BytesCheck(entry, 24, BytesCheck(number.data(), number.size()));
}

uint64_t BucketOf(std::string_view key, uint64_t buckets) {
    return BytesCheck(key.data(), key.size()) % buckets;
}

struct Keyed {
    std::string key;
    NamePosting posting;
};

// The folded name of every place record, read as the search reads them,
// and the check of the header and county table; false when the file is
// not one the search can read, a folded name is too long to index, or the
// records are not in the order of their first bytes (the groups of such a
// file hold fewer records than bear their initial: only the groups' reading
// gives its answers).
bool ReadKeys(const std::string& path, std::vector<Keyed>& keys, uint64_t& headCheck,
              int64_t& size) {
    FileSource f;
    if (!OpenSource(f, path))
        return false;
    OpenForScope open{f};
    uint8_t header[HeaderSize] = {};
    if (ReadBytes(f, header, HeaderSize) != HeaderSize || Word(header) <= 0)
        return false;
    f.blockSize = LargeBlock;
    RecordReader reader;
    StartReader(reader, f);
    std::vector<std::string> table;
    if (!ReadCountyTable(reader, Word(header), table))
        return false;
    SideFiles side;
    OpenSideFiles(side, path, f.length, header, table);
    headCheck = side.headCheck;
    size = f.length;
    Record r;
    std::string folded;
    int lastInitial = -1;
    while (ReadRecord(reader, r)) {
        const int initial = FirstByte(r.data, r.NameLength());
        FoldStoredName(CityExact, r.data, r.NameLength(), folded);
        if (folded.size() > 255 || initial < lastInitial)
            return false;
        lastInitial = initial;
        keys.push_back({folded, {ReaderOffset(reader) - r.length, BytesCheck(r.data, r.length)}});
    }
    return true;
}

}  // namespace

std::string NameIndexPath(const std::string& stateFilePath) {
    return stateFilePath + ".nam";
}

std::string NameIndexBytes(const std::string& stateFilePath) {
    std::vector<Keyed> keys;
    uint64_t headCheck = 0;
    int64_t size = 0;
    if (!ReadKeys(stateFilePath, keys, headCheck, size) || keys.empty())
        return "";
    const size_t places = keys.size();
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    size_t distinct = 0;
    for (size_t i = 0; i < keys.size(); ++i) distinct += i == 0 || keys[i].key != keys[i - 1].key;
    const uint64_t buckets = std::max<size_t>(1, distinct / KeysABucket);
    // Each bucket's keys in increasing order, as the sorted keys come.
    std::vector<std::string> bodies(buckets);
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j < keys.size() && keys[j].key == keys[i].key) ++j;
        std::string& out = bodies[BucketOf(keys[i].key, buckets)];
        out.push_back(static_cast<char>(keys[i].key.size()));
        out += keys[i].key;
        PutInt32(out, static_cast<uint32_t>(j - i));
        for (size_t k = i; k < j; ++k) {
            PutInt64(out, static_cast<uint64_t>(keys[k].posting.offset));
            PutInt64(out, keys[k].posting.check);
        }
        i = j;
    }
    std::string out(Magic, 8);
    PutInt64(out, static_cast<uint64_t>(size));
    PutInt64(out, places);
    PutInt64(out, headCheck);
    PutInt64(out, buckets);
    PutInt64(out, BytesCheck(out.data(), out.size()));
    uint64_t at = 0;
    for (uint64_t b = 0; b < buckets; ++b) {
        std::string entry;
        PutInt64(entry, at);
        PutInt64(entry, at + bodies[b].size());
        PutInt64(entry, BytesCheck(bodies[b].data(), bodies[b].size()));
        PutInt64(entry, EntryCheck(reinterpret_cast<const unsigned char*>(entry.data()), b));
        out += entry;
        at += bodies[b].size();
    }
    for (const std::string& body : bodies) out += body;
    return out;
}

bool OpenNameIndex(NameIndex& index, const std::string& stateFilePath, int64_t stateSize,
                   uint64_t headCheck) {
    if (index.opened)
        return index.fits;
    index.opened = true;
    UniqueFd fd(open(NameIndexPath(stateFilePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    unsigned char h[HeadBytes];
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(HeadBytes) ||
        PreadFully(fd.Get(), h, HeadBytes, 0) != static_cast<ssize_t>(HeadBytes))
        return false;
    index.bytesRead += HeadBytes;
    const auto buckets = static_cast<int64_t>(GetInt(h + 32, 8));
    if (std::memcmp(h, Magic, 8) != 0 || static_cast<int64_t>(GetInt(h + 8, 8)) != stateSize ||
        GetInt(h + 24, 8) != headCheck || GetInt(h + 40, 8) != BytesCheck(h, 40) ||
        buckets <= 0 || buckets > st.st_size / static_cast<int64_t>(EntryBytes))
        return false;
    index.fd = std::move(fd);
    index.size = st.st_size;
    index.buckets = buckets;
    index.fits = true;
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
        GetInt(e + 24, 8) != EntryCheck(e, b))
        return false;
    index.bytesRead += EntryBytes;
    const auto begin = static_cast<int64_t>(GetInt(e, 8)), end = static_cast<int64_t>(GetInt(e + 8, 8));
    if (begin > end || end - begin > LargestBucket || end > index.size - bodyStart)
        return false;
    std::string body(static_cast<size_t>(end - begin), '\0');
    if (PreadFully(index.fd.Get(), body.data(), body.size(), bodyStart + begin) !=
            static_cast<ssize_t>(body.size()) ||
        BytesCheck(body.data(), body.size()) != GetInt(e + 16, 8))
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

}  // namespace ts
