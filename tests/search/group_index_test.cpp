#include "records/group_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <random>

#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/group_order.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::TempDir;
using test::TestPlace;

namespace {

// The lines and the bytes read of one search of a state file.
std::pair<std::vector<std::string>, int64_t> Search(const std::string& dir, int type,
                                                    const std::string& key) {
    int64_t bytes = 0;
    auto lines = test::SearchLines(dir, {"AL", "Alabama"}, type, key, &bytes);
    return {lines, bytes};
}

GroupIndex IndexOf(const std::string& path) {
    GroupIndex index;
    EXPECT_TRUE(BuildGroupIndex(path, index)) << path;
    return index;
}

// A state file alone in one directory and with index bytes beside it in another.
struct WithAndWithout {
    TempDir plain, indexed;
    void Write(const std::string& stateBytes, const std::string& indexBytes) const {
        plain.Write("TWS.AL", stateBytes);
        indexed.Write("TWS.AL", stateBytes);
        indexed.Write("TWS.AL.idx", indexBytes);
    }
    std::string StatePath() const { return indexed.path + "/TWS.AL"; }
    // The first key whose exact or Soundex answers differ, or "".
    std::string Difference(const std::vector<std::string>& keys) const {
        for (const std::string& key : keys)
            for (int type : {CityExact, CitySounds})
                if (Search(indexed.path, type, key).first != Search(plain.path, type, key).first)
                    return (type == CityExact ? "exact " : "sounds ") + key;
        return "";
    }
};

// The search key of a stored name: upper-cased, blanks trimmed.
std::string KeyOf(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    const size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos)
        return "A";
    return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// The name of the place record at an offset of the bytes.
std::string NameAt(const std::string& bytes, int64_t at) {
    const size_t sep = bytes.find('\xFF', static_cast<size_t>(at));
    return bytes.substr(static_cast<size_t>(at), sep - static_cast<size_t>(at));
}

// What a search of one initial's group takes from a reader: the records
// below the initial passed over, then those of the initial.
std::vector<std::string> GroupRecords(RecordReader& r, int initial) {
    std::vector<std::string> out;
    Record rec;
    auto first = [&] { return rec.NameLength() > 0 ? rec.data[0] : -1; };
    bool more = ReadRecord(r, rec);
    while (more && first() < initial) more = ReadRecord(r, rec);
    while (more && first() == initial) {
        out.emplace_back(reinterpret_cast<const char*>(rec.data), rec.length);
        more = ReadRecord(r, rec);
    }
    return out;
}

// A reader of the file in place mode, after the county names and `records`
// place records; false when the file has no place records to a search.
bool ReaderAfter(FileSource& f, RecordReader& r, const std::string& path, int records) {
    uint8_t header[HeaderSize] = {};
    if (!OpenSource(f, path) || ReadBytes(f, header, HeaderSize) != HeaderSize)
        return false;
    StartReader(r, f);
    Record rec;
    const int16_t counties = static_cast<int16_t>(header[0] | (header[1] << 8));
    for (int i = 0; i < counties; ++i)
        if (!ReadRecord(r, rec))
            return false;
    r.mode = ReaderMode::Place;
    for (int i = 0; i < records; ++i) ReadRecord(r, rec);
    return counties > 0;
}

std::vector<PlaceRow> Rows(const std::vector<std::string>& names) {
    std::vector<PlaceRow> rows;
    for (const std::string& n : names) {
        PlaceRow r;
        r.state = 1;
        r.name = n;
        r.county = "County";
        r.position[0] = 40;
        r.position[3] = 90;
        rows.push_back(r);
    }
    return rows;
}

std::string FileOf(const std::vector<std::string>& names) {
    StateFileSummary summary;
    return StateFileBytes(Rows(names), summary);
}

}  // namespace

// The jump to the initial's group gives exactly the lines of reading every
// record, over seeded random files and keys, exact and Soundex; it reads far
// less for a late initial.
TEST(GroupIndex, JumpEqualsSequentialReading) {
    std::mt19937 rng(2026);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcz \x80\x9a\xa5\xff";
    for (int round = 0; round < 60; ++round) {
        std::vector<PlaceRow> rows(pick(1, 3000));
        for (auto& r : rows) {
            r.state = 1;
            r.name = std::string(pick(0, 12), 'a');
            for (char& c : r.name) c = letters[pick(0, static_cast<int>(letters.size()) - 2)];
            r.county = "County " + std::to_string(pick(1, 300));
            for (auto& b : r.position) b = static_cast<uint8_t>(pick(0, 255));
        }
        StateFileSummary summary;
        const std::string bytes = StateFileBytes(rows, summary);
        TempDir with, without;
        ASSERT_EQ(WriteStateFile(with.path, "TWS.AL", bytes), "");
        without.Write("TWS.AL", bytes);
        for (int k = 0; k < 20; ++k) {
            std::string key(pick(1, 4), 'A');
            for (char& c : key) c = letters[pick(0, 25)];
            for (int type : {CityExact, CitySounds}) {
                const auto fast = Search(with.path, type, key);
                const auto plain = Search(without.path, type, key);
                ASSERT_EQ(fast.first, plain.first) << "round " << round << " key " << key;
                ASSERT_LE(fast.second, plain.second);
            }
        }
    }
    // A late initial in a large file reads a small part of it.
    std::vector<PlaceRow> many(60000);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].state = 1;
        many[i].name = std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i);
        many[i].county = "C";
    }
    StateFileSummary summary;
    const std::string big = StateFileBytes(many, summary);
    TempDir dir;
    ASSERT_EQ(WriteStateFile(dir.path, "TWS.AL", big), "");
    const auto late = Search(dir.path, CityExact, "Y24");
    EXPECT_EQ(late.first.size(), 1u);
    EXPECT_LT(late.second, static_cast<int64_t>(big.size()) / 10) << "bytes read";
}

// An index that does not match its file (damaged, cut short, or lying) never
// changes the results, and nothing fails.
TEST(GroupIndex, MismatchedOrDamagedIndexIsIgnored) {
    const std::string bytes = FileOf({"Abbeville", "Boston", "Mobile", "York", "Yorktown", "Zion"});
    TempDir dir, plain;
    plain.Write("TWS.AL", bytes);
    const auto expected = Search(plain.path, CityExact, "YORKTOWN");
    ASSERT_EQ(expected.first.size(), 1u);
    ASSERT_EQ(WriteStateFile(dir.path, "TWS.AL", bytes), "");
    const std::string index = dir.Read("TWS.AL.idx");
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string damaged = index;
        // Offsets pointing anywhere, with the size kept so the index is read.
        for (int i = 0; i < 4; ++i)
            damaged[16 + std::uniform_int_distribution<int>(0, 256 * 16 - 1)(rng)] =
                static_cast<char>(rng());
        if (round % 50 == 0)
            damaged.resize(round / 50 * 40);
        dir.Write("TWS.AL.idx", damaged);
        EXPECT_EQ(Search(dir.path, CityExact, "YORKTOWN").first, expected.first) << round;
        EXPECT_EQ(Search(dir.path, CitySounds, "YORK").first,
                  Search(plain.path, CitySounds, "YORK").first)
            << round;
    }
    // An index for a file of another size is not read at all.
    GroupEntry e;
    dir.Write("TWS.AL.idx", index);
    EXPECT_TRUE(
        ReadGroupEntry(dir.path + "/TWS.AL.idx", static_cast<int64_t>(bytes.size()), 'Y', e));
    EXPECT_FALSE(
        ReadGroupEntry(dir.path + "/TWS.AL.idx", static_cast<int64_t>(bytes.size()) + 1, 'Y', e));
}

// The checks on a jump, one case per way an entry can be wrong: only the
// reader's own record boundary, after records that all begin below the
// initial, before a record at or above it, is taken; the reader moves only
// then.
TEST(GroupIndex, JumpToGroupStartChecks) {
    // Places from offset 12: Able 12-24 (its county byte, at 17, is 0xFF),
    // "C!Z" 24-35, CB 35-45, Dale 45-57.
    TestPlace able{"Able", 255};
    const std::string bytes =
        test::StateFile({"C"}, {able, TestPlace{"C!Z"}, TestPlace{"CB"}, TestPlace{"Dale"}});
    ASSERT_EQ(bytes.size(), 57u);
    TempDir dir;
    dir.Write("TWS.AL", bytes);
    const int64_t Able = 12, Q = 24, R = 35, D = 45, End = 57;
    struct Case {
        int initial;
        GroupEntry e;  // start, anchor
        int recordsRead;
        bool holds;
        const char* what;
    };
    const Case cases[] = {
        {'C', {Q, Able}, 0, true, "the group's first record"},
        {'D', {D, R}, 0, true, "a later group, its anchor shown by its separator"},
        {'D', {D, Able}, 0, true, "read on over several records below the initial"},
        {'D', {D, R}, 2, true, "from a reader inside the file"},
        {'D', {D, Able}, 2, true, "an anchor behind the reader: read on from the reader"},
        {'E', {End, D}, 0, true, "past the last group: the end of the file"},
        {'B', {Q, Able}, 0, true, "an initial no name has: the first record above it"},
        {'C', {R, Q}, 0, false, "the group's second record (a file shortened before it)"},
        {'C', {R, Able}, 0, false, "a record of the initial passed over"},
        {'C', {R, Q + 1}, 0, false, "an anchor just after a 0xFF data byte"},
        {'D', {D, Q + 6}, 0, false, "an anchor among the data bytes of the record before"},
        {'C', {End, End - 8}, 0, false, "start = file size, anchor = file size - 8"},
        {'C', {Q, Q}, 0, false, "anchor equal to start"},
        {'D', {D - 1, R}, 0, false, "start inside a record"},
        {'C', {Q, Able}, 1, false, "behind the reader"},
        {'C', {End + 8, End}, 0, false, "past the end of the file"},
        {'C', {Able, Q}, 0, false, "start before the anchor"},
        {'D', {R, Q}, 0, false, "the record at start below the initial"},
        {'C', {Q, Able}, 4, false, "a reader at its end"},
        {256, {Q, Able}, 0, false, "no such initial"},
    };
    for (const Case& c : cases) {
        FileSource f;
        RecordReader r;
        ASSERT_TRUE(ReaderAfter(f, r, dir.path + "/TWS.AL", c.recordsRead));
        if (c.recordsRead == 4) {
            Record rec;
            ASSERT_FALSE(ReadRecord(r, rec));
        }
        const int64_t before = ReaderOffset(r);
        EXPECT_EQ(JumpToGroupStart(r, c.initial, c.e), c.holds) << c.what;
        EXPECT_EQ(ReaderOffset(r), c.holds ? c.e.start : before) << c.what;
    }
}

// The index of an older file of the same size (a record taken out before a
// group, one of the same length added at the end) never changes an answer,
// for every record taken out and every key.
TEST(GroupIndex, StaleIndexOfASameSizeFile) {
    const std::vector<std::string> names{"Adams", "Baker", "Bell",  "Boone", "Cole",
                                         "Coyle", "Dunn",  "Eaton", "Ewing", "Fox"};
    const std::string before = FileOf(names);
    std::vector<std::string> keys;
    for (const std::string& n : names) keys.push_back(KeyOf(n));
    for (size_t out = 0; out < names.size(); ++out) {
        std::vector<std::string> after = names;
        after.erase(after.begin() + static_cast<long>(out));
        after.push_back("Z" + std::string(names[out].size() - 1, 'z'));
        const std::string bytes = FileOf(after);
        ASSERT_EQ(bytes.size(), before.size());
        WithAndWithout files;
        files.plain.Write("old", before);
        files.Write(bytes, GroupIndexBytes(IndexOf(files.plain.path + "/old")));
        EXPECT_EQ(files.Difference(keys), "") << "without " << names[out];
    }
}

// Entries that point at the end of the file, or anywhere among the bytes of
// a record, leave every exact and Soundex search as reading every record.
TEST(GroupIndex, EntriesPointingAnywhere) {
    const std::vector<std::string> names{"Able", "Baker", "Bond", "Carter", "Dale", "Dunn"};
    const std::string bytes = FileOf(names);
    const int64_t size = static_cast<int64_t>(bytes.size());
    std::vector<std::string> keys;
    for (const std::string& n : names) keys.push_back(KeyOf(n));
    WithAndWithout files;
    files.Write(bytes, "");
    GroupIndex index = IndexOf(files.StatePath());
    for (int64_t start = 0; start <= size + 8; ++start)
        for (int64_t anchor : {start - 8, start - 13, start - 1, int64_t{12}}) {
            GroupIndex lying = index;
            for (GroupEntry& e : lying.entries) e = {start, anchor};
            files.Write(bytes, GroupIndexBytes(lying));
            ASSERT_EQ(files.Difference(keys), "") << "{" << start << ", " << anchor << "}";
        }
}

// A stretch longer than a window without a separator stops the reader, so
// no place after it is found; the index made by the reader points there,
// not past it, and the searches agree.
TEST(GroupIndex, StretchLongerThanAWindowBeforeAGroup) {
    const std::string head = test::StateFile({"C"}, {TestPlace{"Able"}});
    const std::string bytes =
        head + std::string(5000, 'x') +
        test::StateFile({"C"}, {TestPlace{"Baker"}, TestPlace{"Carter"}}).substr(12);
    WithAndWithout files;
    files.Write(bytes, "");
    const GroupIndex index = IndexOf(files.StatePath());
    const int64_t stop = static_cast<int64_t>(head.size());
    EXPECT_EQ(index.entries[int{'B'}].start, stop);
    EXPECT_EQ(index.entries[int{'B'}].anchor, 12);
    EXPECT_EQ(index.entries[int{'A'}].start, 12);
    files.Write(bytes, GroupIndexBytes(index));
    EXPECT_TRUE(Search(files.plain.path, CityExact, "BAKER").first.empty());
    EXPECT_EQ(files.Difference({"ABLE", "BAKER", "CARTER", "XX", "ZED"}), "");
}

// The index names its file by size alone: it stays in use after a copy that
// gives the file a new time, and two builds of one input give the same bytes.
TEST(GroupIndex, SameBytesAndInUseAfterACopy) {
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
    const std::string bytes = FileOf(names);
    TempDir one, two, copy;
    ASSERT_EQ(WriteStateFile(one.path, "TWS.AL", bytes), "");
    struct utimbuf old {
        12345, 12345
    };
    utime((one.path + "/TWS.AL").c_str(), &old);
    ASSERT_EQ(WriteStateFile(two.path, "TWS.AL", bytes), "");
    EXPECT_EQ(one.Read("TWS.AL.idx"), two.Read("TWS.AL.idx"));
    EXPECT_EQ(GroupIndexBytes(IndexOf(one.path + "/TWS.AL")), one.Read("TWS.AL.idx"));
    copy.Write("TWS.AL", one.Read("TWS.AL"));
    copy.Write("TWS.AL.idx", one.Read("TWS.AL.idx"));
    utime((copy.path + "/TWS.AL.idx").c_str(), &old);
    const auto fast = Search(copy.path, CityExact, "Y24");
    EXPECT_EQ(fast.first.size(), 1u);
    EXPECT_LT(fast.second, static_cast<int64_t>(bytes.size()) / 10) << "bytes read";
}

// An index of the first layout (which also held the build time) is not used,
// even with entries that are right.
TEST(GroupIndex, FirstLayoutIsNotUsed) {
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
    const std::string bytes = FileOf(names);
    WithAndWithout files;
    files.Write(bytes, "");
    const std::string index = GroupIndexBytes(IndexOf(files.StatePath()));
    files.Write(bytes, "TWSIDX1\n" + index.substr(8, 8) + std::string(8, '\0') + index.substr(16));
    EXPECT_EQ(files.Difference({"Y24"}), "");
    EXPECT_EQ(Search(files.indexed.path, CityExact, "Y24").second,
              Search(files.plain.path, CityExact, "Y24").second);
    files.Write(bytes, index);
    EXPECT_LT(Search(files.indexed.path, CityExact, "Y24").second,
              Search(files.plain.path, CityExact, "Y24").second)
        << "the same entries in the second layout are used";
}

namespace {

// One generated state file: a well-formed one from random rows, or (one in
// three) one damaged as a state file is not written: records swapped out of
// order, a stretch without a separator, bytes changed, junk at the end.
std::string GeneratedFile(std::mt19937& rng, bool& damaged) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcyz '-.0\x80\x9a\xa5\xfe";
    std::vector<PlaceRow> rows(pick(0, 6) == 0 ? pick(0, 5) : pick(1, 900));
    const int counties = pick(1, 40);
    const bool ffData = pick(0, 3) == 0;
    for (auto& r : rows) {
        r.state = 1;
        r.name = std::string(pick(0, 4) == 0 ? pick(0, 2) : pick(1, 14), 'a');
        for (char& c : r.name) c = alphabet[pick(0, static_cast<int>(alphabet.size()) - 1)];
        r.county = "County " + std::to_string(pick(1, counties));
        for (auto& b : r.position) b = static_cast<uint8_t>(ffData ? pick(250, 255) : pick(0, 99));
    }
    StateFileSummary summary;
    std::string bytes = StateFileBytes(rows, summary);
    damaged = pick(0, 2) == 0;
    if (!damaged || bytes.size() < 40)
        return bytes;
    const size_t places = bytes.size() - rows.size() * 8;  // roughly where the places begin
    auto somewhere = [&] {
        return static_cast<size_t>(
            pick(static_cast<int>(places / 2), static_cast<int>(bytes.size()) - 1));
    };
    switch (pick(0, 3)) {
        case 0: {  // a run of bytes moved elsewhere: names out of order
            const size_t a = somewhere(), b = somewhere();
            const size_t lo = std::min(a, b), hi = std::max(a, b);
            const std::string run = bytes.substr(lo, std::min<size_t>(hi - lo, 200));
            bytes.erase(lo, run.size());
            bytes.insert(std::min(bytes.size(),
                                  static_cast<size_t>(pick(0, static_cast<int>(bytes.size())))),
                         run);
            break;
        }
        case 1:  // a stretch longer than a window without a separator
            bytes.insert(somewhere(),
                         std::string(pick(4089, 6000), static_cast<char>(pick('A', 'z'))));
            break;
        case 2:  // a few bytes changed, separators among them
            for (int i = pick(1, 6); i > 0; --i)
                bytes[somewhere()] = static_cast<char>(pick(0, 1) ? 0xFF : pick(0, 255));
            break;
        default:  // junk at the end, with separators
            for (int i = pick(1, 40); i > 0; --i)
                bytes.push_back(static_cast<char>(pick(0, 3) == 0 ? 0xFF : pick(0, 255)));
            break;
    }
    return bytes;
}

}  // namespace

// An index never changes an answer: over hundreds of generated files, each
// with its own index, that index damaged (bytes changed, entries set to
// record offsets and offsets near them), another file's index, and a
// made-up one, the exact and Soundex answers with the index are those of
// reading every record; and a jump the checks allow from a reader anywhere
// in the file reads the group that reading on would. Files damaged as no
// build writes them (out of order, or with a separator after the point the
// reader stops) are held to their own index only. A failure names its seed.
TEST(GroupIndex, IndexNeverChangesAnAnswer) {
    std::string otherIndex;
    int jumpsChecked = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        bool damaged = false;
        const std::string bytes = GeneratedFile(rng, damaged);
        WithAndWithout files;
        files.Write(bytes, "");
        const test::ReaderView view = test::ViewAsReader(files.StatePath());
        const GroupIndex own = IndexOf(files.StatePath());
        std::vector<std::string> keys{"A", "ZZ"};
        for (int i = 0; i < 4 && !view.records.empty(); ++i)
            keys.push_back(KeyOf(
                NameAt(bytes, view.records[pick(0, static_cast<int>(view.records.size()) - 1)])));
        // Offsets worth pointing at: the records, the stop, and bytes near them.
        auto offset = [&] {
            if (view.records.empty() || pick(0, 4) == 0)
                return static_cast<int64_t>(pick(0, static_cast<int>(bytes.size()) + 16));
            const int64_t base =
                pick(0, 5) == 0 ? view.stop
                                : view.records[pick(0, static_cast<int>(view.records.size()) - 1)];
            return base + (pick(0, 1) ? 0 : pick(-16, 16));
        };
        std::vector<std::pair<const char*, std::string>> indexes;
        indexes.emplace_back("own", GroupIndexBytes(own));
        GroupIndex moved = own;
        for (int i = pick(1, 8); i > 0; --i) {
            GroupEntry& e = moved.entries[pick(0, 255)];
            e = pick(0, 2) ? GroupEntry{offset(), e.anchor} : GroupEntry{offset(), offset()};
            if (pick(0, 1))
                e.anchor = e.start - pick(8, 20);
        }
        indexes.emplace_back("entries moved", GroupIndexBytes(moved));
        std::string flipped = GroupIndexBytes(own);
        for (int i = pick(1, 10); i > 0; --i)
            flipped[pick(16, static_cast<int>(flipped.size()) - 1)] ^=
                static_cast<char>(1 << pick(0, 7));
        indexes.emplace_back("bytes changed", flipped);
        if (!otherIndex.empty()) {
            std::string other = otherIndex;
            other.replace(8, 8, GroupIndexBytes(own).substr(8, 8));  // made for this size
            indexes.emplace_back("another file's", other);
        }
        std::string madeUp = GroupIndexBytes(own).substr(0, 16);
        while (madeUp.size() < 16 + 256 * 16) {
            const int64_t v = offset();
            for (int i = 0; i < 8; ++i) madeUp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        indexes.emplace_back("made up", madeUp);
        otherIndex = GroupIndexBytes(own);

        for (const auto& [what, index] : indexes) {
            if (!view.inOrder && std::string(what) != "own")
                continue;
            files.Write(bytes, index);
            ASSERT_EQ(files.Difference(keys), "") << "seed " << seed << ", " << what << " index";
            // From a reader anywhere among the records, for any initial.
            for (int k = 0; k < 6; ++k) {
                const int read = pick(0, static_cast<int>(view.records.size()));
                const int initial = pick(0, 255);
                GroupEntry e;
                if (!ReadGroupEntry(files.StatePath() + ".idx", static_cast<int64_t>(bytes.size()),
                                    initial, e))
                    continue;
                FileSource f1, f2;
                RecordReader plain, jumped;
                if (!ReaderAfter(f1, plain, files.StatePath(), read) ||
                    !ReaderAfter(f2, jumped, files.StatePath(), read) ||
                    e.start <= ReaderOffset(jumped) || !JumpToGroupStart(jumped, initial, e))
                    continue;
                ++jumpsChecked;
                ASSERT_EQ(GroupRecords(jumped, initial), GroupRecords(plain, initial))
                    << "seed " << seed << ", " << what << " index, after " << read
                    << " records, initial " << initial;
            }
        }
    }
    EXPECT_GT(jumpsChecked, 300) << "jumps taken and compared";
}

}  // namespace ts
