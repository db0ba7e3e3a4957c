#include "search/parallel_search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <random>

#include "common/states.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

namespace {

std::vector<StateRef> AllStates() {
    std::vector<StateRef> states;
    for (int i = 1; i <= StateCount; ++i) states.push_back({StateAbbreviations[i], StateNames[i]});
    return states;
}

using test::SampleDir;

}  // namespace

// Several states at a time give the sink exactly the records, in exactly the
// order, of one state after another, however many threads, and a sink that
// stops ends it at the same record; the states are announced in order.
TEST(ParallelSearch, SameRecordsInTheSameOrder) {
    const std::vector<StateRef> states = AllStates();
    const struct {
        int type;
        const char* key;
        SoundexScheme scheme = SoundexScheme::Classic;
    } cases[] = {{CityPartial, "VILLE"},
                 {CityPartial, "A"},
                 {CountyCities, "JEFFERSON"},
                 {CityExact, "SPRINGFIELD"},
                 {CountyPartial, "ER"},
                 {CitySounds, "SMITH", SoundexScheme::DaitchMokotoff},
                 {CitySounds, "MILLER", SoundexScheme::DaitchMokotoff}};
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SearchQuery q;
        q.SearchType = c.type;
        q.SearchKey = c.key;
        q.Scheme = c.scheme;
        PrepareQuery(q);
        test::CollectSink one;
        ASSERT_TRUE(SearchStatesInParallel(q, states, SampleDir(), 1, one));
        ASSERT_GT(one.lines.size(), 10u) << c.key;
        // A thread for every byte of files: the sample is small.
        for (int jobs : {2, 3, 8, 16}) {
            test::CollectSink many;
            std::vector<std::string> announced;
            ASSERT_TRUE(SearchStatesInParallel(q, states, SampleDir(), jobs, many,
                                               [&](const StateRef& s) {
                                                   announced.push_back(s.abbreviation);
                                               },
                                               1));
            ASSERT_EQ(many.lines, one.lines) << c.key << " with " << jobs << " threads";
            ASSERT_EQ(announced.size(), states.size());
            EXPECT_EQ(announced.back(), "WY");
            test::CollectSink stopped;
            stopped.stopAfter = 1 + static_cast<int>(random() % one.lines.size());
            EXPECT_FALSE(SearchStatesInParallel(q, states, SampleDir(), jobs, stopped, {}, 1));
            ASSERT_EQ(stopped.lines.size(), static_cast<size_t>(stopped.stopAfter)) << c.key;
            EXPECT_TRUE(std::equal(stopped.lines.begin(), stopped.lines.end(), one.lines.begin()));
        }
    }
}

// The threads of a search: one for each few MB of files, never more than
// asked for or than there are states, and at least one.
TEST(ParallelSearch, SmallWorkRunsOnOneThread) {
    const int64_t mb = 1 << 20;
    const struct {
        int jobs;
        int64_t bytes;
        size_t states;
        int workers;
    } cases[] = {
        {8, 0, 50, 1},                        // no files
        {8, BytesPerWorker - 1, 50, 1},       // the sample's size
        {8, 2 * BytesPerWorker, 50, 2},       //
        {8, 44 * mb, 50, 8},                  // the national set: as asked
        {16, 44 * mb, 50, 11},                // more than the files pay for
        {1, 700 * mb, 50, 1},                 // -j 1
        {64, 700 * mb, 3, 3},                 // no more threads than states
        {0, 700 * mb, 50, 1},                 //
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkersFor(c.jobs, c.bytes, c.states), c.workers)
            << c.jobs << " jobs, " << c.bytes << " bytes, " << c.states << " states";
    EXPECT_GT(StateFilesBytes(AllStates(), SampleDir()), 100000);
    EXPECT_EQ(StateFilesBytes(AllStates(), "/nonexistent"), 0);
}

// The searches that read every record of a file are those run several
// states at a time.
TEST(ParallelSearch, TheSearchesThatReadEveryRecord) {
    const struct {
        int type;
        SoundexScheme scheme;
        bool every;
    } cases[] = {
        {CityExact, SoundexScheme::Classic, false},    {CitySounds, SoundexScheme::Classic, false},
        {CitySounds, SoundexScheme::Nara, false},      {CitySounds, SoundexScheme::DaitchMokotoff, true},
        {CityPartial, SoundexScheme::Classic, true},   {CountyCities, SoundexScheme::Classic, true},
        {CitiesNear, SoundexScheme::Classic, false},   {CountyExact, SoundexScheme::Classic, false},
        {CountySounds, SoundexScheme::DaitchMokotoff, false},
    };
    for (const auto& c : cases) {
        SearchQuery q;
        q.SearchType = c.type;
        q.Scheme = c.scheme;
        EXPECT_EQ(ReadsEveryRecord(q), c.every) << c.type;
    }
}

// A record packed into bytes reads back with every field it had.
TEST(ParallelSearch, PackedRecordsReadBack) {
    const StateRef co{"CO", "Colorado"};
    const uint8_t position[PositionBytes] = {39, 44, 25, 104, 59, 3};
    MatchRecord r;
    r.Kind = MatchKind::Place;
    r.State = &co;
    r.Name = "Ca\xA4on City";
    r.County = "Fremont";
    r.Position = position;
    r.MatchedName = "Canyon";
    r.FeatureId = "204710";
    r.FeatureClass = "Populated Place";
    std::string bytes;
    PackRecord(bytes, r);
    MatchRecord county;
    county.Kind = MatchKind::County;
    county.State = &co;
    county.County = "Denver";
    PackRecord(bytes, county);
    MatchRecord unreadable;
    unreadable.Kind = MatchKind::StateNotFound;
    unreadable.State = &co;
    unreadable.SystemError = EMFILE;
    PackRecord(bytes, unreadable);
    MatchRecord back;
    size_t at = UnpackRecord(bytes, 0, &co, back);
    EXPECT_EQ(MatchLine(back), MatchLine(r));
    EXPECT_EQ(back.FeatureId, "204710");
    EXPECT_EQ(back.FeatureClass, "Populated Place");
    at = UnpackRecord(bytes, at, &co, back);
    EXPECT_EQ(back.Kind, MatchKind::County);
    EXPECT_EQ(back.County, "Denver");
    EXPECT_EQ(back.Position, nullptr);
    EXPECT_EQ(back.SystemError, 0);
    // A file there but not opened keeps its error across the threads.
    at = UnpackRecord(bytes, at, &co, back);
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(back.Kind, MatchKind::StateNotFound);
    EXPECT_EQ(back.SystemError, EMFILE);
}

// Every text field of the record list comes back from keeping, viewing and
// packing, each field filled with a text of its own: a field the list
// names but one of them forgets fails here.
TEST(ParallelSearch, EveryFieldSurvivesKeepViewAndPacking) {
    const StateRef co{"CO", "Colorado"};
    const uint8_t position[PositionBytes] = {39, 44, 25, 104, 59, 3};
    std::vector<std::string> texts;
    ForEachTextField([&](const char* name, auto, auto) { texts.push_back(std::string(name) + "!"); });
    MatchRecord r;
    r.State = &co;
    r.Position = position;
    size_t i = 0;
    ForEachTextField([&](const char*, auto view, auto) { r.*view = texts[i++]; });
    const StoredMatch kept = Keep(r);
    const MatchRecord viewed = View(kept);
    std::string bytes;
    PackRecord(bytes, r);
    MatchRecord back;
    EXPECT_EQ(UnpackRecord(bytes, 0, &co, back), bytes.size());
    i = 0;
    ForEachTextField([&](const char* name, auto view, auto own) {
        EXPECT_EQ(kept.*own, texts[i]) << name;
        EXPECT_EQ(viewed.*view, texts[i]) << name;
        EXPECT_EQ(back.*view, texts[i]) << name;
        ++i;
    });
    EXPECT_EQ(std::vector<uint8_t>(kept.Position, kept.Position + PositionBytes),
              std::vector<uint8_t>(position, position + PositionBytes));
    EXPECT_EQ(std::vector<uint8_t>(back.Position, back.Position + PositionBytes),
              std::vector<uint8_t>(position, position + PositionBytes));
    EXPECT_EQ(kept.State.abbreviation, "CO");
}

namespace {

// What a sink hears, in order: "begin AL", "match Springfield", "missing AK",
// "finish" and whether the run completed.
struct EventSink : MatchSink {
    std::vector<std::string> events;
    int stopAfter = -1;  // matches; negative: never stops
    int matches = 0;
    void Begin(const StateRef& s) override { events.push_back("begin " + s.abbreviation); }
    bool Matched(const MatchRecord& r) override {
        events.push_back("match " + std::string(r.Kind == MatchKind::Place ? r.Name : r.County));
        ++matches;
        return stopAfter < 0 || matches < stopAfter;
    }
    bool Missing(const StateRef& s, int) override {
        events.push_back("missing " + s.abbreviation);
        return true;
    }
    void Finish(const SearchTotals& t) override {
        events.push_back(t.completed ? "finish" : "finish stopped");
    }
};

}  // namespace

// A sink hears each state's beginning in order, a missing state as missing
// (never as a match), and the end once, stopped or not, however many
// threads search.
TEST(ParallelSearch, SinkHearsBeginMissingAndFinish) {
    test::TempDir dir;
    test::WriteAlabamaAndColorado(dir);
    const std::vector<StateRef> states = {
        {"AL", "Alabama"}, {"AK", "Alaska"}, {"CO", "Colorado"}, {"CT", "Connecticut"}};
    SearchQuery q;
    q.SearchType = CityPartial;
    q.SearchKey = "SPRING";
    PrepareQuery(q);
    const std::vector<std::string> all = {
        "begin AL",        "match Springfield", "match Springfield", "begin AK",
        "missing AK",      "begin CO",          "match Springfield", "begin CT",
        "missing CT",      "finish"};
    for (int jobs : {1, 2, 4}) {
        EventSink sink;
        EXPECT_TRUE(SearchStatesInParallel(q, states, dir.path, jobs, sink, {}, 1));
        EXPECT_EQ(sink.events, all) << jobs << " threads";
        EventSink stopped;
        stopped.stopAfter = 3;
        EXPECT_FALSE(SearchStatesInParallel(q, states, dir.path, jobs, stopped, {}, 1));
        const std::vector<std::string> until(all.begin(), all.begin() + 7);
        std::vector<std::string> want = until;
        want.push_back("finish stopped");
        EXPECT_EQ(stopped.events, want) << jobs << " threads";
    }
}

}  // namespace ts

namespace ts {

namespace {

// The threads of this process as its Begin of each state finds them.
struct ThreadCountingSink : test::CollectSink {
    size_t most = 0;
    void Begin(const StateRef&) override {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
            (void)e;
            ++n;
        }
        most = std::max(most, n);
    }
};

}  // namespace

// The threads are for the bytes a search reads, not those of the files: a
// search answered by an index stays on the calling thread as -j 1 would,
// one that reads every place of every state starts its workers, and both
// post what one thread posts.
TEST(ParallelSearch, ThreadsForTheBytesRead) {
    test::TempDir dir;
    // About 7 MB of state files with their indexes.
    ASSERT_EQ(std::system((std::string(TWS_GENERATE) + " " + TOWNSCOPE_SAMPLE + " " + dir.path +
                           " 300000 >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::vector<StateRef> states = AllStates();
    const int64_t mb = 1 << 20;
    ASSERT_GT(WorkersFor(8, StateFilesBytes(states, dir.path), states.size(), mb), 4);
    const struct {
        int type;
        const char* key;
        bool threads;
    } cases[] = {{CityExact, "SPRINGFIELD 3", false}, {CityPartial, "QZX", false},
                 {CountyCities, "JEFFERSON", true}};
    for (const auto& c : cases) {
        SearchQuery q;
        q.SearchType = c.type;
        q.SearchKey = c.key;
        PrepareQuery(q);
        ThreadCountingSink one, many;
        SearchStatesInParallel(q, states, dir.path, 1, one, {}, mb);
        SearchStatesInParallel(q, states, dir.path, 8, many, {}, mb);
        EXPECT_EQ(many.lines, one.lines) << c.key;
        EXPECT_EQ(one.most, 1u) << c.key;
        // A light search never takes threads; the heavy one takes them as
        // the processors free at that moment allow (WorkersFor above and
        // ThreadsForTheProcessorsFree pin that rule without a clock).
        if (!c.threads) {
            EXPECT_EQ(many.most, 1u) << c.key << ": " << many.most << " threads";
        }
        // However many asked for, no more workers than keep it within 8 MB.
        EXPECT_LE(many.most, static_cast<size_t>(MostWorkers) + 1) << c.key;
    }
}

// No more threads than the machine has processors free: its processors less
// the threads running or ready to run but the caller's, at least one, at
// most those asked for; as asked where the count cannot be read.
TEST(ParallelSearch, ThreadsForTheProcessorsFree) {
    const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    test::TempDir dir;
    const struct {
        const char* stat;
        int jobs, free;
    } cases[] = {
        {"cpu  1 2 3\nprocs_running 1\nprocs_blocked 0\n", 1000, machine},  // quiet: all
        {"procs_running 1\n", 4, std::min(4, machine)},                        // quiet: as asked
        {"procs_running 3\n", 1000, std::max(1, machine - 2)},                 // two others
        {"procs_running 400\n", 8, 1},                                         // loaded: one
        {"procs_running 1\n", 1, 1},                                           // -j 1
        {"no such line\n", 6, 6},                                              // unread: as asked
    };
    for (const auto& c : cases) {
        dir.Write("stat", c.stat);
        EXPECT_EQ(ProcessorsFree(c.jobs, (dir.path + "/stat").c_str()), c.free) << c.stat;
    }
    EXPECT_EQ(ProcessorsFree(6, "/nonexistent/stat"), 6);
}

}  // namespace ts
