#include "records/record_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::PlaceRecordBytes;
using test::TempDir;
using test::TestPlace;

namespace {

struct ReadBack {
    std::vector<std::string> counties;
    std::vector<std::string> places;
};

// Reads `counties` names in county-name mode, then every place record.
ReadBack ReadAll(const TempDir& dir, const std::string& bytes, int counties) {
    dir.Write("f", bytes);
    FileSource f;
    EXPECT_TRUE(OpenSource(f, dir.path + "/f"));
    RecordReader r;
    StartReader(r, f);
    ReadBack out;
    Record rec;
    for (int i = 0; i < counties && ReadRecord(r, rec); ++i)
        out.counties.emplace_back(reinterpret_cast<const char*>(rec.data), rec.length);
    r.mode = ReaderMode::Place;
    while (ReadRecord(r, rec))
        out.places.emplace_back(reinterpret_cast<const char*>(rec.data), rec.length);
    CloseSource(f);
    return out;
}

// The simple reading: split everything after the header at its separators.
std::vector<std::string> SimplePlaces(const std::string& bytes, size_t placesStart) {
    std::vector<std::string> out;
    size_t pos = placesStart;
    for (;;) {
        const size_t sep = bytes.find('\xFF', pos);
        if (sep == std::string::npos || sep + 7 >= bytes.size())
            break;
        out.push_back(bytes.substr(pos, sep + 8 - pos));
        pos = sep + 8;
    }
    return out;
}

std::string Header(int countyCount) {
    std::string h(10, '\0');
    h[0] = static_cast<char>(countyCount & 0xFF);
    h[1] = static_cast<char>(countyCount >> 8);
    return h;
}

TestPlace NamedPlace(const std::string& name, uint8_t fill = 1) {
    TestPlace p{name, 1, {fill, fill, fill, fill, fill, fill}};
    return p;
}

}  // namespace

// Records at the window's edges: data of exactly 4096 bytes, a record ending on
// a window's last byte, one straddling two windows, 0xFF among the data bytes.
TEST(RecordReader, WindowBoundaries) {
    TempDir dir;
    // 4096 bytes after the header: one county "C" (2 bytes), then records of 16 bytes each
    // except one that makes the total exact.
    std::string body = "C\xFF";
    std::vector<std::string> expected;
    while (body.size() + 16 <= 4096 - 20) {
        const std::string rec = PlaceRecordBytes(
            NamedPlace("Place" + std::to_string(expected.size() % 100) + "ab", 0xFF));
        body += rec;
        expected.push_back(rec);
    }
    const std::string last = PlaceRecordBytes(NamedPlace(std::string(4096 - body.size() - 8, 'Z')));
    body += last;
    expected.push_back(last);
    ASSERT_EQ(body.size(), 4096u);
    ReadBack got = ReadAll(dir, Header(1) + body, 1);
    EXPECT_EQ(got.counties, std::vector<std::string>{"C"});
    EXPECT_EQ(got.places, expected);

    // The same with one more record: it straddles into the second window and
    // is delivered whole, once.
    const std::string extra = PlaceRecordBytes(NamedPlace("Straddle"));
    got = ReadAll(dir, Header(1) + body.substr(0, 4090) + body.substr(4090) + extra, 1);
    expected.push_back(extra);
    EXPECT_EQ(got.places, expected);
}

// A cut last record and trailing bytes without 0xFF are not delivered.
TEST(RecordReader, DamagedEnds) {
    TempDir dir;
    const std::string a = PlaceRecordBytes(NamedPlace("Alpha"));
    const std::string b = PlaceRecordBytes(NamedPlace("Beta"));
    EXPECT_EQ(ReadAll(dir, Header(1) + "C\xFF" + a + b.substr(0, b.size() - 3), 1).places,
              std::vector<std::string>{a});
    EXPECT_EQ(ReadAll(dir, Header(1) + "C\xFF" + a + b + "trailing junk", 1).places,
              (std::vector<std::string>{a, b}));
    // A record longer than the window: the window that begins with it gives nothing.
    EXPECT_EQ(
        ReadAll(dir, Header(1) + "C\xFF" + a + std::string(5000, 'x') + "\xFF" + "1234567" + b, 1)
            .places,
        std::vector<std::string>{a});
    // Files of 0, 1 and 10 bytes hold no record.
    for (const std::string& tiny : {std::string(), std::string(1, '\x01'), Header(1)})
        EXPECT_TRUE(ReadAll(dir, tiny, 1).counties.empty());
}

// A reader that has stopped stays stopped: asking again, or seeking to a
// record beyond the stop, gives no record (the bytes before a short tail, or
// past a stretch longer than a window, are never read as records).
TEST(RecordReader, StaysAtItsEnd) {
    TempDir dir;
    TestPlace last = NamedPlace("Alpha");
    last.position[3] = 0xFF;  // a 0xFF among the last data bytes
    const std::string a = PlaceRecordBytes(last);
    const std::string b = PlaceRecordBytes(NamedPlace("Beta"));
    const std::string shortTail = Header(1) + "C\xFF" + a + "abcde";
    const std::string stretch = Header(1) + "C\xFF" + a + std::string(5000, 'x') + b;
    for (const std::string& file : {shortTail, stretch}) {
        dir.Write("f", file);
        FileSource f;
        ASSERT_TRUE(OpenSource(f, dir.path + "/f"));
        RecordReader r;
        StartReader(r, f);
        Record rec;
        ASSERT_TRUE(ReadRecord(r, rec));
        r.mode = ReaderMode::Place;
        ASSERT_TRUE(ReadRecord(r, rec));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data), rec.length), a);
        const int64_t stop = ReaderOffset(r);
        EXPECT_FALSE(ReadRecord(r, rec));
        EXPECT_EQ(ReaderOffset(r), stop) << "the offset of the stop";
        for (int again = 0; again < 3; ++again) EXPECT_FALSE(ReadRecord(r, rec)) << again;
        SeekReader(r, static_cast<int64_t>(file.size() - b.size()));
        EXPECT_FALSE(ReadRecord(r, rec)) << "a seek past the stop";
    }
}

// A county table longer than one window is read whole, and the places follow.
TEST(RecordReader, LongCountyTable) {
    TempDir dir;
    std::string body;
    std::vector<std::string> counties;
    for (int i = 0; i < 300; ++i) {
        counties.push_back("County number " + std::to_string(i));
        body += counties.back() + "\xFF";
    }
    ASSERT_GT(body.size(), 4096u);
    const std::string a = PlaceRecordBytes(NamedPlace("Alpha"));
    ReadBack got = ReadAll(dir, Header(300) + body + a + a, 300);
    EXPECT_EQ(got.counties, counties);
    EXPECT_EQ(got.places, (std::vector<std::string>{a, a}));
}

// The windowed reader against the simple split, over many generated files
// (fixed seed; a failure names its case).
TEST(RecordReader, AgreesWithSimpleSplit) {
    TempDir dir;
    std::mt19937 rng(20261222);
    for (int round = 0; round < 300; ++round) {
        std::string body = "County\xFF";
        const int records = std::uniform_int_distribution<int>(0, 900)(rng);
        const int maxName = round % 3 == 0 ? 40 : 12;
        for (int i = 0; i < records; ++i) {
            std::string name(std::uniform_int_distribution<int>(0, maxName)(rng), 'a');
            for (char& c : name)
                c = static_cast<char>(std::uniform_int_distribution<int>(0, 254)(rng));
            TestPlace p{name, 1, {}};
            for (auto& b : p.position)
                b = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
            body += PlaceRecordBytes(p);
        }
        if (round % 4 == 1)
            body += std::string(std::uniform_int_distribution<int>(1, 7)(rng), 'q');
        const std::string file = Header(1) + body;
        ReadBack got = ReadAll(dir, file, 1);
        ASSERT_EQ(got.places, SimplePlaces(file, 10 + 7)) << "round " << round;
    }
}

// A county table that ends in a short name just past the first window, with
// no place records after it, is read whole: the state is searched, not "not
// found".
TEST(RecordReader, CountyTableEndingJustPastAWindow) {
    TempDir dir;
    std::string body;
    std::vector<std::string> counties;
    while (body.size() < 4096 - 12) {
        counties.push_back("County " + std::to_string(counties.size() + 1000));
        body += counties.back() + "\xFF";
    }
    while (body.size() < 4096 + 2) {
        counties.push_back("Q");
        body += "Q\xFF";
    }
    const int n = static_cast<int>(counties.size());
    ReadBack got = ReadAll(dir, Header(n) + body, n);
    EXPECT_EQ(got.counties, counties);
    EXPECT_TRUE(got.places.empty());

    dir.Write("TWS.AL", Header(n) + body);
    SearchQuery q;
    q.SearchType = 6;
    q.SearchKey = "Q";
    PrepareQuery(q);
    EngineState engine;
    test::CollectSink sink;
    SearchStateFile(q, {"AL", "Alabama"}, dir.path, engine, sink);
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines[0], "Alabama          Q");
}

// Every well-formed file reads whole, whatever the lengths of its county
// table and records and wherever they fall against the windows (fixed seed).
TEST(RecordReader, WellFormedFilesReadWhole) {
    TempDir dir;
    std::mt19937 rng(4096);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> counties(pick(1, 700));
        std::string body;
        for (auto& c : counties) {
            c = std::string(pick(0, round % 2 ? 3 : 30), 'c');
            for (char& ch : c) ch = static_cast<char>(pick(0, 254));
            body += c + "\xFF";
        }
        std::vector<std::string> places;
        for (int i = pick(0, round % 5 ? 600 : 0); i > 0; --i) {
            TestPlace p{std::string(pick(0, 31), 'p'), pick(0, 255), {}};
            for (char& ch : p.name) ch = static_cast<char>(pick(0, 254));
            for (auto& b : p.position) b = static_cast<uint8_t>(pick(0, 255));
            places.push_back(PlaceRecordBytes(p));
            body += places.back();
        }
        const int n = static_cast<int>(counties.size());
        ReadBack got = ReadAll(dir, Header(n) + body, n);
        ASSERT_EQ(got.counties, counties) << "round " << round;
        ASSERT_EQ(got.places, places) << "round " << round;
    }
}

}  // namespace ts
