/*
 * Builds the partial-name index of a state file in memory and looks names up in one already
 * written. Building runs from CutIntoBlocks, which gathers the grams of each block's names,
 * through Buckets to PartialIndexBytes, which lays out the tables and their checks. Searching
 * begins with OpenPartialIndex, goes on with PartialCandidates, which intersects the block lists
 * of a key's grams and turns them into spans, and then CandidatesMatchRecords, which compares
 * those blocks with their checks. The PartialIndex carries the state between these calls: the
 * block table and the candidates are there only after PartialCandidates has found blocks. Both
 * halves share the gram codes, CodeCheck and EntryCheck, so a change to any of these alters the
 * format for writer and reader alike.
 */
#include "search/partial_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "names/fold_rules.h"
#include "records/bucket_table.h"
#include "records/index_layout.h"
#include "records/little_endian.h"
#include "names/name_fold.h"
#include "search/name_match.h"
#include "records/record_reader.h"
#include "search/side_files.h"
#include "records/state_header.h"

namespace ts {

namespace {

// Eight characters are written and compared; the zero that ends the literal is no part of the
// file.
constexpr char Magic[] = "TWSTRI3\n";
constexpr int64_t HeadBytes = TriHeadBytes;
constexpr int64_t EntryBytes = BucketRowBytes;
// A block's entry in the block table: where it ends and the check of its bytes.
constexpr int64_t BlockEntryBytes = TriBlockRowBytes;
// Grams in a bucket, on the average.
constexpr size_t GramsABucket = 4;
// No bucket tws-build writes is larger: a few grams, each in every block.
constexpr int64_t LargestBucket = int64_t{1} << 26;

void PutInt64(std::string& out, uint64_t v) {
    PutLittleEndian(out, v, 8);
}

void PutInt32(std::string& out, uint32_t v) {
    PutLittleEndian(out, v, 4);
}

// Seven bits a byte, low group first. 300 is written as AC 02: its low seven bits are 44, with the
// high bit set because more follows, and 300 >> 7 is 2. Zero still takes one byte.
void PutNumber(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

uint64_t GetInt(const unsigned char* p, int bytes) {
    return GetLittleEndian(p, bytes);
}

// A number in 7-bit groups from [at, end); false when it runs past the end
// or past 63 bits.
bool GetNumber(const unsigned char* p, size_t end, size_t& at, uint64_t& v) {
    v = 0;
    // Nine groups at the most, with shifts 0 to 56, so the value stays below 2^63 and can be cast
    // to int64_t without turning negative. On success at stands just past the number.
    for (int shift = 0; shift < 63; shift += 7) {
        if (at >= end)
            return false;
        const unsigned char b = p[at++];
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

// The code goes through its four bytes in file order rather than through the integer in memory.
// Writer and reader must both pick a bucket by this value, or a gram would be looked for in the
// wrong one.
uint64_t CodeCheck(uint32_t code) {
    std::string bytes;
    PutInt32(bytes, code);
    return BytesCheck(bytes.data(), bytes.size());
}

// An entry's check covers its number and the counts of buckets and blocks,
// so that a head that names other counts finds no entry that fits.
uint64_t EntryCheck(const unsigned char* entry, uint64_t bucket, uint64_t buckets, uint64_t blocks) {
    std::string numbers;
    PutInt64(numbers, bucket);
    PutInt64(numbers, buckets);
    PutInt64(numbers, blocks);
    // The 24 bytes are the entry's first three words; the fourth is the check itself and cannot be
    // covered. The bucket's number is mixed in so that an entry copied to another row does not fit
    // there.
    return BytesCheck(entry, 24, BytesCheck(numbers.data(), numbers.size()));
}

}  // namespace

uint64_t RecordsCheck(const uint8_t* bytes, size_t n) {
    // Four words at a time in four lanes, then the bytes left one by one.
    constexpr uint64_t Odd[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL,
                                 0x165667B19E3779F9ULL, 0xD6E8FEB86659FD93ULL};
    // The length goes into the first lane, so blocks of different lengths start from different
    // values even where the shorter one is the beginning of the longer.
    uint64_t lanes[4] = {Odd[0] ^ n, Odd[1], Odd[2], Odd[3]};
    size_t at = 0;
    for (; at + 32 <= n; at += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w = 0;
            std::memcpy(&w, bytes + at + 8 * k, 8);
            // Each step (xor, multiplication by an odd number, xor with its own shift) can be
            // undone, so two blocks of one length that differ in a single word of a lane leave
            // that lane with different values.
            lanes[k] = (lanes[k] ^ w) * Odd[k];
            lanes[k] ^= lanes[k] >> 29;
        }
    uint64_t check = BytesCheck(bytes + at, n - at);
    // The lanes are folded in one after the other with a multiplication between them, so that
    // their order counts. Fewer than 32 bytes are left for the check they are folded into.
    for (const uint64_t lane : lanes) check = (check ^ lane) * Odd[0];
    return check ^ (check >> 31);
}

namespace {

// The length in the top byte keeps grams of two and three bytes apart: "AB" is 0x02414200 and
// "ABC" is 0x03414243. It also means that no code is 0, which DistinctCodes needs for its empty
// slots.
uint32_t Bigram(unsigned char a, unsigned char b) {
    return (2U << 24) | (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) << 8);
}

uint32_t Trigram(unsigned char a, unsigned char b, unsigned char c) {
    return (3U << 24) | (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) << 8) | c;
}

// The bounds add to i instead of subtracting from n, so a text of no bytes or one gives nothing
// and n never wraps. A text of n >= 2 bytes gives 2n - 3 grams: "ABC" gives AB, ABC and BC.
void TextGrams(const unsigned char* text, size_t n, std::vector<uint32_t>& grams) {
    for (size_t i = 0; i + 1 < n; ++i) {
        grams.push_back(Bigram(text[i], text[i + 1]));
        if (i + 2 < n)
            grams.push_back(Trigram(text[i], text[i + 1], text[i + 2]));
    }
}

}  // namespace

void NameGrams(const uint8_t* name, int length, std::vector<uint32_t>& grams) {
    // Only what is appended from here on is sorted and made unique; the codes the caller already
    // had stay as they are.
    const size_t from = grams.size();
    std::string text(reinterpret_cast<const char*>(name), static_cast<size_t>(std::max(length, 0)));
    for (char& c : text) c = static_cast<char>(Up(static_cast<unsigned char>(c)));
    TextGrams(reinterpret_cast<const unsigned char*>(text.data()), text.size(), grams);
    std::string folded;
    FoldStoredName(CityPartial, name, length, folded);
    // The grams of both forms go into one set, so the index cannot tell which form, or which name
    // of a block, a gram came from. A block found this way is a candidate and not yet a match.
    if (folded != text)
        TextGrams(reinterpret_cast<const unsigned char*>(folded.data()), folded.size(), grams);
    std::sort(grams.begin() + static_cast<std::ptrdiff_t>(from), grams.end());
    grams.erase(std::unique(grams.begin() + static_cast<std::ptrdiff_t>(from), grams.end()),
                grams.end());
}

// Every gram returned here narrows the search, so two-byte grams are left out of longer keys: a
// block that holds ANN holds AN and NN too. "BANANA" gives ANA, BAN and NAN, with the second ANA
// dropped. The loop does not run for a key of two bytes or fewer.
std::vector<uint32_t> KeyGrams(std::string_view key) {
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    std::vector<uint32_t> out;
    if (key.size() == 2)
        out.push_back(Bigram(p[0], p[1]));
    for (size_t i = 0; i + 2 < key.size(); ++i) out.push_back(Trigram(p[i], p[i + 1], p[i + 2]));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string PartialIndexPath(const std::string& stateFilePath) {
    return stateFilePath + ".tri";
}

namespace {

// The blocks of a state file as tws-build cuts them, and the blocks of each
// gram as the numbers of the layout.
struct GramBlocks {
    std::string numbers;
    uint64_t count = 0;
    // The last block written to numbers, from which the next step is counted; -1 before the first.
    // Blocks 3, 5 and 9 are stored as 3, 2, 4.
    int64_t last = -1;
};

// The distinct codes of a block, in the order first seen: an open table of
// the codes (no code is 0), kept at most a quarter full.
struct DistinctCodes {
    std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);
    std::vector<uint32_t> codes;

    void Put(uint32_t code) {
        // The mask works only while the number of slots is a power of two, which starting at 1024
        // and doubling preserves. The probe below ends because Add keeps most slots empty.
        const size_t mask = slots.size() - 1;
        size_t i = static_cast<size_t>((code * 0x9E3779B97F4A7C15ULL) >> 40) & mask;
        while (slots[i] != 0 && slots[i] != code) i = (i + 1) & mask;
        if (slots[i] == code)
            return;
        slots[i] = code;
        codes.push_back(code);
    }
    void Add(uint32_t code) {
        // With 1024 slots the table takes 256 codes; the next Add sees 4 * 257 = 1028 and doubles
        // it first. A code's slot depends on the table's size, so all codes must be put in again,
        // in their old order.
        if (4 * (codes.size() + 1) > slots.size()) {
            slots.assign(2 * slots.size(), 0);
            const std::vector<uint32_t> held = std::move(codes);
            codes.clear();
            for (const uint32_t c : held) Put(c);
        }
        Put(code);
    }
    void Clear() {
        // The slots are emptied but not given back, so a table that grew for one block keeps its
        // size for those after it.
        std::fill(slots.begin(), slots.end(), 0);
        codes.clear();
    }
};

struct Cut {
    int64_t stateSize = 0, firstPlace = 0;
    uint64_t headCheck = 0, bytesCheck = 0;
    std::vector<int64_t> ends;
    std::vector<uint64_t> checks;  // of each block's bytes
    std::unordered_map<uint32_t, GramBlocks> grams;

    // Ends the block at end and enters it for each of its codes. Blocks must be closed in file
    // order, and each code comes once a block, so every step after the first number is at least 1,
    // as GramEntry demands.
    void Close(DistinctCodes& block, int64_t end) {
        // The block's number is the count of blocks closed so far, so it has to be taken before
        // end is pushed.
        const auto number = static_cast<int64_t>(ends.size());
        for (const uint32_t code : block.codes) {
            GramBlocks& g = grams[code];
            PutNumber(g.numbers, static_cast<uint64_t>(g.last < 0 ? number : number - g.last));
            g.last = number;
            ++g.count;
        }
        block.Clear();
        // Holds the place, so that checks and ends stay of equal length; CutIntoBlocks fills in
        // the real check once all blocks are known.
        checks.push_back(0);
        ends.push_back(end);
    }
};

// Reads the state file's place records as the search reads them and cuts
// them into blocks; false when the file is not one the search can read, has
// no place records, or has bytes after them that the reader cannot read as
// records.
bool CutIntoBlocks(const std::string& path, int64_t blockBytes, Cut& cut) {
    PlaceRecordsOf at;
    if (!OpenPlaceRecords(path, at))
        return false;
    const FileSource& f = at.file;
    RecordReader& reader = at.reader;
    cut.headCheck = at.headCheck;
    cut.bytesCheck = at.bytesCheck;
    cut.stateSize = f.length;
    cut.firstPlace = ReaderOffset(reader);
    int64_t blockStart = cut.firstPlace;
    DistinctCodes block;
    std::vector<uint32_t> grams;
    Record r;
    while (ReadRecord(reader, r)) {
        grams.clear();
        NameGrams(r.data, r.NameLength(), grams);
        for (const uint32_t code : grams) block.Add(code);
        const int64_t end = ReaderOffset(reader);
        // A block is closed only after a whole record, so no name lies across two blocks. With
        // blockBytes 8192 and a block begun at 1000, a record ending at 9180 leaves it open and
        // the next, ending at 9215, closes it there.
        if (end - blockStart >= blockBytes) {
            cut.Close(block, end);
            blockStart = end;
        }
    }
    if (ReaderOffset(reader) != f.length || f.length == cut.firstPlace)
        return false;
    // The records after the last full block make a shorter one, so that the last end is the file's
    // length, as ReadBlockTable requires.
    if (blockStart < f.length)
        cut.Close(block, f.length);
    std::vector<uint8_t> bytes;
    int64_t begin = cut.firstPlace;
    // The step moves begin to the end of block b before b goes up, so each block is read from
    // where the one before it ended. A short read gives up the whole index.
    for (size_t b = 0; b < cut.ends.size(); begin = cut.ends[b++]) {
        bytes.resize(static_cast<size_t>(cut.ends[b] - begin));
        if (PreadFully(f.fd, bytes.data(), bytes.size(), begin) != static_cast<ssize_t>(bytes.size()))
            return false;
        cut.checks[b] = RecordsCheck(bytes.data(), bytes.size());
    }
    return true;
}

// The buckets of the grams, each its grams in increasing order of code.
std::vector<std::string> Buckets(const Cut& cut) {
    std::vector<uint32_t> codes;
    codes.reserve(cut.grams.size());
    for (const auto& g : cut.grams) codes.push_back(g.first);
    // The map yields its codes in no fixed order. Sorted here, they reach each bucket in
    // increasing order, which LookUpGram insists on.
    std::sort(codes.begin(), codes.end());
    // 4000 grams make 1000 buckets; fewer than eight make one, and never none, since the number is
    // a divisor below. A bucket that no gram falls into stays empty.
    std::vector<std::string> bodies(std::max<size_t>(1, codes.size() / GramsABucket));
    for (const uint32_t code : codes) {
        const GramBlocks& g = cut.grams.at(code);
        std::string& out = bodies[CodeCheck(code) % bodies.size()];
        PutInt32(out, code);
        PutNumber(out, g.count);
        out += g.numbers;
    }
    return bodies;
}

}  // namespace

std::string PartialIndexBytes(const std::string& stateFilePath, int64_t blockBytes) {
    Cut cut;
    if (!CutIntoBlocks(stateFilePath, blockBytes, cut))
        return "";
    const std::vector<std::string> bodies = Buckets(cut);
    std::string blocks, table;
    for (size_t b = 0; b < cut.ends.size(); ++b) {
        PutInt64(blocks, static_cast<uint64_t>(cut.ends[b]));
        PutInt64(blocks, cut.checks[b]);
    }
    uint64_t at = 0;
    for (size_t b = 0; b < bodies.size(); ++b) {
        std::string entry;
        // Offsets count from the end of the bucket table, so they do not depend on the sizes of
        // the tables before it.
        PutInt64(entry, at);
        PutInt64(entry, at + bodies[b].size());
        PutInt64(entry, BytesCheck(bodies[b].data(), bodies[b].size()));
        PutInt64(entry, EntryCheck(reinterpret_cast<const unsigned char*>(entry.data()), b,
                                   bodies.size(), cut.ends.size()));
        table += entry;
        at += bodies[b].size();
    }
    std::string out(Magic, 8);
    // From here on the words must stand in the order of the Tri...At offsets by which
    // OpenPartialIndex reads them: ten words after the 8 bytes of magic make the 88 of the head.
    PutInt64(out, static_cast<uint64_t>(cut.stateSize));
    PutInt64(out, static_cast<uint64_t>(cut.firstPlace));
    PutInt64(out, cut.headCheck);
    PutInt64(out, FoldRulesFingerprint());
    PutInt64(out, cut.ends.size());
    PutInt64(out, bodies.size());
    PutInt64(out, BytesCheck(blocks.data(), blocks.size()));
    // By now at is the sum of all the bodies. Three blocks and two buckets give 88 + 3 * 16 + 2 *
    // 32 = 200 bytes before the first body.
    PutInt64(out, HeadBytes + blocks.size() + table.size() + at);
    PutInt64(out, cut.bytesCheck);
    // Must be the last word of the head, as it covers all those written before it.
    PutInt64(out, BytesCheck(out.data(), out.size()));
    out += blocks;
    out += table;
    for (const std::string& b : bodies) out += b;
    return out;
}

bool OpenPartialIndex(PartialIndex& index, const std::string& stateFilePath, int64_t stateSize,
                      uint64_t headCheck, int64_t firstPlace) {
    StateNamed state;
    state.size = stateSize;
    state.stampedCheck = headCheck;
    return OpenPartialIndex(index, stateFilePath, state, firstPlace);
}

bool OpenPartialIndex(PartialIndex& index, const std::string& stateFilePath, StateNamed& state,
                      int64_t firstPlace) {
    const int64_t stateSize = state.size;
    // O_NONBLOCK keeps the open from waiting if the path names a pipe; the fstat after it then
    // refuses whatever is not a regular file.
    UniqueFd fd(open(PartialIndexPath(stateFilePath).c_str(),
                     O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    unsigned char h[HeadBytes];
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < HeadBytes ||
        PreadFully(fd.Get(), h, HeadBytes, 0) != HeadBytes)
        return false;
    // Counted even when the head is refused below; the other fields of index are set only once
    // every test has passed.
    index.bytesRead += HeadBytes;
    const auto blocks = static_cast<int64_t>(GetInt(h + TriBlocksAt, 8));
    const auto buckets = static_cast<int64_t>(GetInt(h + TriBucketsAt, 8));
    const int64_t size = st.st_size;
    // The counts are held against size by division before they are multiplied, so the products and
    // their sum cannot overflow. A count too large for int64_t turns negative in the cast and
    // fails the test for <= 0.
    if (std::memcmp(h + TriMagicAt, Magic, 8) != 0 ||
        static_cast<int64_t>(GetInt(h + TriFirstPlaceAt, 8)) != firstPlace ||
        GetInt(h + TriRulesAt, 8) != FoldRulesFingerprint() ||
        static_cast<int64_t>(GetInt(h + TriIndexSizeAt, 8)) != size ||
        GetInt(h + TriHeadCheckAt, 8) != BytesCheck(h, TriHeadCheckAt) || blocks <= 0 ||
        blocks > size / BlockEntryBytes ||
        buckets <= 0 || buckets > size / EntryBytes ||
        HeadBytes + BlockEntryBytes * blocks + EntryBytes * buckets > size ||
        !NamesState(state, static_cast<int64_t>(GetInt(h + TriStateSizeAt, 8)),
                    GetInt(h + TriStateCheckAt, 8), GetInt(h + TriStateBytesAt, 8)))
        return false;
    index.fd = std::move(fd);
    index.size = size;
    index.stateSize = stateSize;
    index.firstPlace = firstPlace;
    index.blocks = blocks;
    index.buckets = buckets;
    index.tableCheck = GetInt(h + TriBlockTableCheckAt, 8);
    return true;
}

namespace {

// The blocks of a gram's entry in a bucket, from at (just past its code):
// false when they are not a count and that many numbers of blocks in
// increasing order, each less than blocks.
bool GramEntry(const unsigned char* p, size_t size, size_t& at, int64_t blocks,
               std::vector<int64_t>* out) {
    uint64_t count = 0, step = 0;
    if (!GetNumber(p, size, at, count) || count == 0 || count > static_cast<uint64_t>(blocks))
        return false;
    int64_t block = -1;
    for (uint64_t i = 0; i < count; ++i) {
        // The step must be less than what is left above the last block, tested before it is added
        // so that nothing overflows. With 10 blocks, the numbers 3, 2, 4 give 3, 5 and 9; after
        // block 5 a step of 5 is refused. Without out the numbers are still walked through, to
        // bring at to the next gram.
        if (!GetNumber(p, size, at, step) || (i > 0 && step == 0) ||
            step >= static_cast<uint64_t>(blocks - std::max<int64_t>(block, 0)))
            return false;
        block = i == 0 ? static_cast<int64_t>(step) : block + static_cast<int64_t>(step);
        if (block >= blocks)
            return false;
        if (out)
            out->push_back(block);
    }
    return true;
}

// The blocks that hold a gram, into out (none when no block holds it);
// false when its bucket does not fit.
bool LookUpGram(PartialIndex& index, uint32_t code, std::vector<int64_t>& out) {
    out.clear();
    // The same choice of bucket as in Buckets, with the count taken from the head.
    const uint64_t b = CodeCheck(code) % static_cast<uint64_t>(index.buckets);
    const BucketTable table{index.fd.Get(), HeadBytes + BlockEntryBytes * index.blocks,
                            index.buckets, index.size, LargestBucket};
    BucketRowRead row;
    std::string body;
    if (!ReadBucketRow(table, b,
                       [&](const unsigned char* e) {
                           return EntryCheck(e, b, static_cast<uint64_t>(index.buckets),
                                             static_cast<uint64_t>(index.blocks));
                       },
                       row, index.bytesRead) ||
        !ReadBucketBody(table, row, body, index.bytesRead))
        return false;
    // Every gram of the bucket read, so that one out of order is seen.
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    size_t at = 0;
    // Wider than a code and below all of them, so that the first code passes the test for
    // increasing order.
    int64_t previous = -1;
    while (at < body.size()) {
        if (body.size() - at < 4)
            return false;
        const auto c = static_cast<uint32_t>(GetInt(p + at, 4));
        at += 4;
        // A code that belongs to another bucket is refused as well as one out of order or
        // repeated. Since no code comes twice, out is filled at most once.
        if (static_cast<int64_t>(c) <= previous || CodeCheck(c) % index.buckets != b ||
            !GramEntry(p, body.size(), at, index.blocks, c == code ? &out : nullptr))
            return false;
        previous = c;
    }
    return true;
}

// The blocks that hold every gram, in increasing order; false when a
// bucket does not fit.
bool BlocksOfEvery(PartialIndex& index, const std::vector<uint32_t>& grams, std::vector<int64_t>& out) {
    std::vector<int64_t> one, both;
    for (size_t i = 0; i < grams.size(); ++i) {
        if (!LookUpGram(index, grams[i], one))
            return false;
        if (i == 0) {
            out.swap(one);
        } else {
            both.clear();
            // Needs both lists in increasing order, which GramEntry has enforced. {1, 4, 7} and
            // {4, 7, 9} leave {4, 7}.
            std::set_intersection(out.begin(), out.end(), one.begin(), one.end(),
                                  std::back_inserter(both));
            out.swap(both);
        }
        // No further gram can bring a block back, so the remaining buckets are not read.
        if (out.empty())
            return true;
    }
    return true;
}

// The block table: where each block ends, each after the one before, the
// first after the place records begin and the last at the state file's end,
// and the checks of their bytes.
bool ReadBlockTable(PartialIndex& index) {
    // The size is bounded by the index file's own, which OpenPartialIndex checked against the
    // number of blocks.
    std::string bytes(static_cast<size_t>(BlockEntryBytes * index.blocks), '\0');
    if (PreadFully(index.fd.Get(), bytes.data(), bytes.size(), HeadBytes) !=
            static_cast<ssize_t>(bytes.size()) ||
        BytesCheck(bytes.data(), bytes.size()) != index.tableCheck)
        return false;
    index.bytesRead += static_cast<int64_t>(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    index.ends.resize(static_cast<size_t>(index.blocks));
    index.checks.resize(static_cast<size_t>(index.blocks));
    int64_t last = index.firstPlace;
    for (size_t i = 0; i < index.ends.size(); ++i) {
        index.ends[i] = static_cast<int64_t>(GetInt(p + BlockEntryBytes * i, 8));
        index.checks[i] = GetInt(p + BlockEntryBytes * i + 8, 8);
        // Strictly increasing ends within the file make every block at least one byte long, so the
        // lengths taken from them later are positive.
        if (index.ends[i] <= last || index.ends[i] > index.stateSize)
            return false;
        last = index.ends[i];
    }
    return last == index.stateSize;
}

// Only ends are stored, so a block begins where its neighbour before it ends. ends must have been
// filled by ReadBlockTable.
int64_t BlockBegin(const PartialIndex& index, int64_t block) {
    return block == 0 ? index.firstPlace : index.ends[static_cast<size_t>(block - 1)];
}

}  // namespace

bool PartialCandidates(PartialIndex& index, std::string_view key, std::string_view folded,
                       std::vector<BlockSpan>& spans) {
    spans.clear();
    const std::vector<uint32_t> keyGrams = KeyGrams(key), foldedGrams = KeyGrams(folded);
    if (index.blocks <= 0 || keyGrams.empty() || (!folded.empty() && foldedGrams.empty()))
        return false;
    std::vector<int64_t> byKey, byFolded, blocks;
    // A folded key equal to the key is not looked up again; byFolded then stays empty and the
    // union below is just byKey.
    if (!BlocksOfEvery(index, keyGrams, byKey) ||
        (!folded.empty() && folded != key && !BlocksOfEvery(index, foldedGrams, byFolded)))
        return false;
    // A name may match by either key, so the blocks of both are wanted, where the grams of one key
    // had to be found together.
    std::set_union(byKey.begin(), byKey.end(), byFolded.begin(), byFolded.end(),
                   std::back_inserter(blocks));
    // An answer and not a failure: no block can hold the key, and the block table need not be
    // read.
    if (blocks.empty())
        return true;
    if (!ReadBlockTable(index))
        return false;
    for (const int64_t b : blocks) {
        const int64_t begin = BlockBegin(index, b), end = index.ends[static_cast<size_t>(b)];
        // Blocks 4, 5 and 8 become two spans: one from the beginning of 4 to the end of 5, and one
        // for 8.
        if (!spans.empty() && spans.back().end == begin)
            spans.back().end = end;
        else
            spans.push_back({begin, end});
    }
    // The numbers are kept beside the spans because the checks are of single blocks, which a
    // joined span no longer shows.
    index.candidates = std::move(blocks);
    return true;
}

bool CandidatesMatchRecords(PartialIndex& index, FileSource& f) {
    std::vector<uint8_t> bytes;
    for (const int64_t b : index.candidates) {
        const int64_t begin = BlockBegin(index, b);
        // One block at a time, so the buffer grows no larger than the largest candidate.
        bytes.resize(static_cast<size_t>(index.ends[static_cast<size_t>(b)] - begin));
        if (PreadFully(f.fd, bytes.data(), bytes.size(), begin) != static_cast<ssize_t>(bytes.size()) ||
            RecordsCheck(bytes.data(), bytes.size()) != index.checks[static_cast<size_t>(b)])
            return false;
        f.bytesFetched += static_cast<int64_t>(bytes.size());
    }
    return true;
}

bool BeginsPlaceRecord(FileSource& f, int64_t firstPlace, int64_t offset) {
    if (offset == firstPlace)
        return true;
    // The separator must itself lie among the place records, and a shortest record must still fit
    // between offset and the file's end.
    if (offset - ShortestPlaceRecord < firstPlace || offset > f.length - ShortestPlaceRecord)
        return false;
    // Reaches back over the separator's place and the bytes before it that could make it a data
    // byte, but not past the first record. With a shortest record of 8, firstPlace 100 and offset
    // 110, from is 100 and n is 10: bytes[2] must be the separator, and bytes[0] and bytes[1] must
    // not be.
    const int64_t from = std::max(firstPlace, offset - (2 * ShortestPlaceRecord - 1));
    uint8_t bytes[2 * ShortestPlaceRecord];
    const auto n = static_cast<size_t>(offset - from);
    if (PreadFully(f.fd, bytes, n, from) != static_cast<ssize_t>(n))
        return false;
    f.bytesFetched += static_cast<int64_t>(n);
    // False does not prove that no record begins here: a real separator with another 0xFF shortly
    // before it is refused too, because these few bytes cannot settle which of the two is data.
    return bytes[n - ShortestPlaceRecord] == RecordSeparator &&
           std::memchr(bytes, RecordSeparator, n - ShortestPlaceRecord) == nullptr;
}

}  // namespace ts
