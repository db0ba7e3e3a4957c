#include "search/side_files.h"

#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"
#include "records/little_endian.h"
#include "records/side_file_bytes.h"
#include "records/side_file_layout.h"
#include "search/search_type_info.h"
#include "records/state_file_format.h"
#include "records/state_header.h"
#include "search/state_search.h"

namespace ts {

namespace {

constexpr size_t IdsBlockBytes = IdsDirectoryRowBytes;
constexpr size_t HeadSize = SideHeadBytes;
// A side file of another state file changed no longer ago than this, after
// the state file, while the build's temporary state file is there, is one a
// build is renaming into place: the search looks again.
constexpr double ReplacingSeconds = 2.0;
// A side file larger than this is not one tws-build wrote.
constexpr int64_t LargestSideFile = int64_t{1} << 30;
// Sizes the stack buffer a variant's record is read into, so a longer length must be refused
// before the read.
constexpr int LongestRecord = ShortestPlaceRecord + PlaceNameWidth;
// No block of entries is longer: two checks and two texts of 255 bytes each.
constexpr int64_t LargestIdsBlock = IdsBlockEntries * (8 + 8 + 2 * 256);

uint64_t GetInt64(const unsigned char* p) {
    return GetLittleEndian(p, 8);
}

// Whether a side file's head names the state file open (NamesState).
bool HeadNamesState(SideFiles& side, const unsigned char* h) {
    return NamesState(side.named, static_cast<int64_t>(GetInt64(h + SideStateSizeAt)),
                      GetInt64(h + SideStateCheckAt), GetInt64(h + SideStateBytesAt));
}

// The head of a side file open as fd: false when it is not a regular file
// of a size tws-build writes with this magic. size gets the file's size.
bool ReadSideHead(int fd, const char magic[8], SideFiles& side, unsigned char (&h)[HeadSize],
                  int64_t& size) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(HeadSize) || st.st_size > LargestSideFile)
        return false;
    size = st.st_size;
    side.bytesRead += static_cast<int64_t>(HeadSize);
    return PreadFully(fd, h, HeadSize, 0) == static_cast<ssize_t>(HeadSize) &&
           std::memcmp(h, magic, 8) == 0 &&
           GetInt64(h + SideHeadCheckAt) == BytesCheck(h, SideHeadCheckAt);
}

// Opens a side file and reads its head: the descriptor, kept when the head
// names the state file open (its size and stamped check); a side file of
// another state file is noted (SideFiles::othersFile).
UniqueFd OpenFitting(const std::string& path, const char magic[8], SideFiles& side,
                     std::string* head = nullptr) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        if (!FileIsAbsent(errno))
            side.openError = errno;
        return UniqueFd();
    }
    unsigned char h[HeadSize];
    int64_t size = 0;
    if (!ReadSideHead(fd.Get(), magic, side, h, size))
        return UniqueFd();
    if (!HeadNamesState(side, h)) {
        side.othersFile = true;
        return UniqueFd();
    }
    if (head)
        head->assign(reinterpret_cast<const char*>(h), HeadSize);
    return fd;
}

// The whole of a side file whose head fits the state file, or false.
bool ReadFitting(int fd, const char magic[8], SideFiles& side, std::string& body,
                 int64_t& places, int64_t& entries) {
    unsigned char head[HeadSize];
    int64_t size = 0;
    if (!ReadSideHead(fd, magic, side, head, size))
        return false;
    std::string all(static_cast<size_t>(size), '\0');
    const ssize_t got = PreadFully(fd, all.data(), all.size(), 0);
    all.resize(got > 0 ? static_cast<size_t>(got) : 0);
    side.bytesRead += static_cast<int64_t>(all.size()) - static_cast<int64_t>(HeadSize);
    if (all.size() < HeadSize || std::memcmp(all.data(), magic, 8) != 0)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(all.data());
    places = static_cast<int64_t>(GetInt64(h + SidePlacesAt));
    entries = static_cast<int64_t>(GetInt64(h + SideEntriesAt));
    if (GetInt64(h + SideHeadCheckAt) != BytesCheck(h, SideHeadCheckAt) ||
        !HeadNamesState(side, h) || places < 0 || entries < 0 ||
        GetInt64(h + SideBodyCheckAt) != BytesCheck(all.data() + HeadSize, all.size() - HeadSize))
        return false;
    body = all.substr(HeadSize);
    return true;
}

// Whether a build is writing the state file at path: its temporary file
// (".TWS.XX." and six letters or digits, as StageFile names it) is there.
bool StateFileBeingWritten(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string prefix(1, '.');
    prefix.append(path, slash == std::string::npos ? 0 : slash + 1, std::string::npos);
    prefix.push_back('.');
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (const dirent* e = readdir(d))
        found = found || (std::strlen(e->d_name) == prefix.size() + 6 &&
                          std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0);
    closedir(d);
    return found;
}

// Reads the fields of a body one by one; false once it runs short.
struct BodyReader {
    const std::string& body;
    // Never beyond the body's size, so the subtractions below cannot wrap around.
    size_t at = 0;
    bool Int64(uint64_t& v) {
        if (body.size() - at < 8)
            return false;
        v = GetInt64(reinterpret_cast<const unsigned char*>(body.data()) + at);
        at += 8;
        return true;
    }
    bool Byte(int& v) {
        if (at >= body.size())
            return false;
        v = static_cast<unsigned char>(body[at++]);
        return true;
    }
    bool Text(std::string& v) {
        int n = 0;
        // The length byte is consumed even when the text then runs short, so a reader that has
        // returned false is not to be used further.
        if (!Byte(n) || body.size() - at < static_cast<size_t>(n))
            return false;
        v.assign(body, at, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        return true;
    }
};

// The head and directory of an ids file that fits the state file: its
// blocks, each entry's bytes checked when its block is read.
void OpenIds(SideFiles& side) {
    FeatureIdsFile& ids = side.ids;
    ids.opened = true;
    // The descriptor opened with the state file (OpenSideFiles), whose head
    // named it: the ids of the state file open, whatever a build renames since.
    UniqueFd fd = std::move(ids.fd);
    struct stat st {};
    if (ids.head.size() != HeadSize || fstat(fd.Get(), &st) != 0)
        return;
    const auto* h = reinterpret_cast<const unsigned char*>(ids.head.data());
    const auto entries = static_cast<int64_t>(GetInt64(h + SideEntriesAt));
    if (!HeadNamesState(side, h) || entries <= 0 ||
        static_cast<int64_t>(GetInt64(h + SidePlacesAt)) != entries || entries > st.st_size)
        return;
    const int64_t blocks = (entries + IdsBlockEntries - 1) / IdsBlockEntries;
    const int64_t bodyStart = static_cast<int64_t>(HeadSize) + blocks * IdsBlockBytes;
    if (bodyStart > st.st_size)
        return;
    std::string directory(static_cast<size_t>(blocks * IdsBlockBytes), '\0');
    side.bytesRead += static_cast<int64_t>(directory.size());
    if (PreadFully(fd.Get(), directory.data(), directory.size(), HeadSize) !=
            static_cast<ssize_t>(directory.size()) ||
        BytesCheck(directory.data(), directory.size()) != GetInt64(h + SideBodyCheckAt))
        return;
    std::vector<IdsBlock> list(static_cast<size_t>(blocks));
    const auto* d = reinterpret_cast<const unsigned char*>(directory.data());
    for (size_t i = 0; i < list.size(); ++i, d += IdsBlockBytes) {
        list[i] = {static_cast<int64_t>(GetInt64(d + IdsBlockFirstAt)),
                   static_cast<int64_t>(GetInt64(d + IdsBlockEndAt)), GetInt64(d + IdsBlockCheckAt)};
        const int64_t before = i == 0 ? 0 : list[i - 1].end;
        const int64_t firstBefore = i == 0 ? -1 : list[i - 1].first;
        if (list[i].first <= firstBefore || list[i].first >= side.stateSize ||
            list[i].end <= before || list[i].end - before > LargestIdsBlock)
            return;
    }
    if (bodyStart + list.back().end != st.st_size)
        return;
    ids.fd = std::move(fd);
    ids.bodyStart = bodyStart;
    ids.entries = entries;
    ids.blocks = std::move(list);
}

// The entries of block i, or none when its bytes fail their check or do not
// make one entry per record of the block, in file order.
void LoadIdsBlock(SideFiles& side, size_t i) {
    FeatureIdsFile& ids = side.ids;
    const int64_t stateSize = side.stateSize;
    // Marked as the cached block before it is read, so a block that fails is kept as empty and not
    // read again at each lookup in it. Clearing the list ends the life of pointers from earlier
    // lookups.
    ids.cached = static_cast<int64_t>(i);
    ids.block.clear();
    const int64_t begin = i == 0 ? 0 : ids.blocks[i - 1].end;
    std::string body(static_cast<size_t>(ids.blocks[i].end - begin), '\0');
    side.bytesRead += static_cast<int64_t>(body.size());
    if (PreadFully(ids.fd.Get(), body.data(), body.size(), ids.bodyStart + begin) !=
            static_cast<ssize_t>(body.size()) ||
        BytesCheck(body.data(), body.size()) != ids.blocks[i].check)
        return;
    // Every block but the last is full: of 300 entries in 3 blocks, the last holds 300 - 256 = 44.
    const int64_t count = i + 1 < ids.blocks.size()
                              ? static_cast<int64_t>(IdsBlockEntries)
                              : ids.entries - static_cast<int64_t>(i * IdsBlockEntries);
    const int64_t limit = i + 1 < ids.blocks.size() ? ids.blocks[i + 1].first : stateSize;
    BodyReader in{body};
    std::vector<FeatureFacts> entries;
    // One less than the block's first offset, so the first entry passes the rising-order test; it
    // must also equal that offset. The order is what the binary search in LookUpFacts relies on.
    int64_t last = ids.blocks[i].first - 1;
    for (int64_t n = 0; n < count; ++n) {
        FeatureFacts f;
        uint64_t offset = 0;
        if (!in.Int64(offset) || !in.Int64(f.check) || !in.Text(f.id) || !in.Text(f.featureClass))
            return;
        f.offset = static_cast<int64_t>(offset);
        if (f.offset <= last || f.offset >= limit || (n == 0 && f.offset != ids.blocks[i].first))
            return;
        last = f.offset;
        entries.push_back(std::move(f));
    }
    // Bytes left over mean the block is not what its count says, and then none of its entries are
    // used.
    if (in.at == body.size())
        ids.block = std::move(entries);
}

// The facts of the record at offset, when the ids file fits it.
const FeatureFacts* LookUpFacts(SideFiles& side, int64_t offset, uint64_t check) {
    FeatureIdsFile& ids = side.ids;
    if (!ids.opened)
        OpenIds(side);
    // Finds the first block that starts after the offset; the one before it is the only one that
    // can hold the record. With blocks starting at 500, 9000 and 20000, offset 9100 leads to the
    // second, and offset 400 lies before them all and has no facts.
    const auto block = std::upper_bound(ids.blocks.begin(), ids.blocks.end(), offset,
                                        [](int64_t at, const IdsBlock& b) { return at < b.first; });
    if (block == ids.blocks.begin())
        return nullptr;
    const auto i = static_cast<size_t>(block - ids.blocks.begin()) - 1;
    // Matches come mostly useful in file order: neighbouring records share a block, which is then
    // read once.
    if (ids.cached != static_cast<int64_t>(i))
        LoadIdsBlock(side, i);
    const auto it =
        std::lower_bound(ids.block.begin(), ids.block.end(), offset,
                         [](const FeatureFacts& f, int64_t at) { return f.offset < at; });
    // The offset alone is not enough: the record's own bytes must give the check stored with the
    // entry, or its facts are withheld.
    if (it == ids.block.end() || it->offset != offset || it->check != check)
        return nullptr;
    // Points into the cached block, so it holds only until a lookup loads another one.
    return &*it;
}

void ReadVariants(SideFiles& side) {
    side.variantsRead = true;
    std::string body;
    int64_t places = 0, entries = 0;
    const UniqueFd fd = std::move(side.variantsFd);
    if (!ReadFitting(fd.Get(), VariantsMagic, side, body, places, entries))
        return;
    BodyReader in{body};
    std::vector<VariantEntry> variants;
    for (int64_t i = 0; i < entries; ++i) {
        VariantEntry v;
        uint64_t offset = 0;
        if (!in.Int64(offset) || !in.Byte(v.length) || !in.Int64(v.check) || !in.Text(v.name))
            return;
        v.offset = static_cast<int64_t>(offset);
        if (v.offset >= side.stateSize || v.name.size() > static_cast<size_t>(PlaceNameWidth))
            return;
        variants.push_back(std::move(v));
    }
    if (in.at != body.size())
        return;
    side.variants = std::move(variants);
}

// Needs the offsets in rising order, which AddSideFacts keeps.
bool Posted(const SideFiles& side, int64_t offset) {
    return std::binary_search(side.posted.begin(), side.posted.end(), offset);
}

}  // namespace

bool OpenSideFiles(SideFiles& side, const std::string& stateFilePath, int stateFd,
                   int64_t stateSize, const uint8_t* header,
                   const std::vector<std::string>& countyTable) {
    side = SideFiles{};
    side.path = stateFilePath;
    side.stateSize = stateSize;
    side.headCheck = StateFileCheck(stateFd, header, countyTable);
    side.named = {stateFd, stateSize, side.headCheck, 0, 0};
    // Opened now, with the state file, and read through these descriptors
    // later: the files of one build, whatever is renamed during the search.
    side.ids.fd = OpenFitting(FeatureIdsPath(stateFilePath), IdsMagic, side, &side.ids.head);
    side.variantsFd = OpenFitting(VariantsPath(stateFilePath), VariantsMagic, side);
    if (!side.othersFile)
        return true;
    // A side file made from another state file: stale, or a build is
    // replacing the files this moment (it renames the side files, then the
    // state file, one after the other). Worth a new look while the file at
    // the path is no longer the one open, or a side file was put there a
    // moment ago, after the state file: a build's, its state file to come.
    // The build's temporary state file looked for first, the state file at
    // the path last: a rename between is seen by one or the other.
    const bool writing = StateFileBeingWritten(stateFilePath);
    const double state = SecondsSinceChange(stateFilePath);
    bool sideJustPut = false;
    for (const std::string& sidePath : {FeatureIdsPath(stateFilePath), VariantsPath(stateFilePath)}) {
        const double since = SecondsSinceChange(sidePath);
        sideJustPut = sideJustPut || (since < ReplacingSeconds && since <= state);
    }
    FileStamp open, atPath;
    StampOf(stateFd, open);
    StampOfPath(stateFilePath, atPath);
    return open == atPath && !(writing && sideJustPut);
}

void AddSideFacts(SideFiles& side, int64_t offset, const uint8_t* record, int length,
                  MatchRecord& m) {
    // Only an offset beyond the last is added, which keeps the list sorted and free of repeats for
    // the binary search in Posted.
    if (side.posted.empty() || side.posted.back() < offset)
        side.posted.push_back(offset);
    // The offset is noted even when no facts are asked for, since the variant search needs it; the
    // ids file is then left unopened.
    if (!side.factsWanted)
        return;
    if (const FeatureFacts* f = LookUpFacts(side, offset, BytesCheck(record, length))) {
        m.FeatureId = f->id;
        m.FeatureClass = f->featureClass;
    }
}

// Looks the facts up late, for a match that was handed on with its source. The source's bytes must
// still be there, and the texts are copied out because the next lookup may replace the cached
// block.
void FactsOf(const RecordSource& source, std::string& id, std::string& featureClass) {
    const FeatureFacts* f =
        LookUpFacts(*source.side, source.offset, BytesCheck(source.bytes, source.length));
    id = f ? f->id : std::string();
    featureClass = f ? f->featureClass : std::string();
}

bool EachVariant(SideFiles& side, const StateRef& state, int fd,
                 const std::vector<std::string>& countyTable, MatchSink& sink,
                 const std::function<bool(const VariantEntry&)>& wanted) {
    if (!side.variantsRead)
        ReadVariants(side);
    for (const VariantEntry& v : side.variants) {
        if (!wanted(v))
            continue;
        // The record itself, as its entry says it is.
        uint8_t bytes[LongestRecord];
        if (v.length < ShortestPlaceRecord || v.length > LongestRecord ||
            v.offset + v.length > side.stateSize ||
            pread(fd, bytes, static_cast<size_t>(v.length), v.offset) != v.length ||
            BytesCheck(bytes, static_cast<size_t>(v.length)) != v.check)
            continue;
        const int nameLength = v.length - ShortestPlaceRecord;
        if (bytes[nameLength] != RecordSeparator ||
            std::memchr(bytes, RecordSeparator, static_cast<size_t>(nameLength)) != nullptr ||
            !PositionInRange(bytes + nameLength + 2))
            continue;
        static const std::string none;
        const int county = bytes[nameLength + 1];
        MatchRecord m;
        m.Kind = MatchKind::Place;
        m.State = &state;
        m.Name = std::string_view(reinterpret_cast<const char*>(bytes), nameLength);
        m.County = county >= 1 && county < static_cast<int>(countyTable.size())
                       ? std::string_view(countyTable[county])
                       : std::string_view(none);
        m.Position = bytes + nameLength + 2;
        m.MatchedName = v.name;
        const FeatureFacts* f = side.factsWanted ? LookUpFacts(side, v.offset, v.check) : nullptr;
        if (f) {
            m.FeatureId = f->id;
            m.FeatureClass = f->featureClass;
        }
        const RecordSource source{&side, v.offset, bytes, v.length};
        if (side.factsOnKeep)
            m.Source = &source;
        if (!sink.Matched(m))
            return false;
    }
    return true;
}

// Runs after the official names of the same state file have been searched, since it relies on
// their posted offsets to leave those places out.
bool SearchVariants(const SearchQuery& q, const StateRef& state, SideFiles& side, int fd,
                    const std::vector<std::string>& countyTable, MatchSink& sink) {
    if (!InfoOf(q.SearchType).ComparesVariants)
        return true;
    // A place once, under its official name or its first variant that matches.
    int64_t lastPosted = -1;
    return EachVariant(side, state, fd, countyTable, sink, [&](const VariantEntry& v) {
        // With entries at 900, 900 and 1500, a match on the first skips the second through
        // lastPosted, and 1500 is skipped if its official name was posted. The name comparison
        // comes last, after these quicker tests.
        if (v.offset == lastPosted || Posted(side, v.offset) ||
            !PlaceNameMatches(q, reinterpret_cast<const uint8_t*>(v.name.data()),
                              static_cast<int>(v.name.size())))
            return false;
        lastPosted = v.offset;
        return true;
    });
}

}  // namespace ts
