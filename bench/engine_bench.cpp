// The engine's cost per SearchType over all 50 states of a data directory:
// the bundled sample and the generated national-size set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/tables.h"
#include "search/state_search.h"

namespace {

// Counts the matches and keeps none, so that storing and showing them adds nothing to the measured
// time.
struct CountSink : ts::MatchSink {
    long long lines = 0;
    bool Matched(const ts::MatchRecord&) override {
        ++lines;
        return true;
    }
};

// An environment variable, when set, overrides the default path, which is relative to the working
// directory. Any number but 0 picks the national set.
const char* Directory(int which) {
    const char* sample = std::getenv("TOWNSCOPE_SAMPLE_DIR");
    const char* national = std::getenv("TOWNSCOPE_NATIONAL_DIR");
    return which == 0 ? (sample ? sample : "build/data") : (national ? national : "build/national");
}

// One iteration searches all states once. The tables and the query are made before the loop, so
// their cost is not timed.
void Search(benchmark::State& state, int type, const char* key) {
    ts::Tables tab;
    ts::LoadTables(tab);
    const std::string dir = Directory(static_cast<int>(state.range(0)));
    ts::SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    ts::PrepareQuery(q);
    if (type == 5) {
        ts::SetSearchCenter("400215N 1051809W", 50, q.Center, q.Box);
        // The square of the 50 passed to SetSearchCenter; the two have to change together.
        q.RadiusSquared = 2500;
    }
    long long bytes = 0, lines = 0, searches = 0;
    for (auto _ : state) {
        ts::EngineState engine;
        CountSink sink;
        for (int i = 1; i <= ts::StateCount; ++i)
            ts::SearchStateFile(q, {tab.StateAbbreviation[i], ts::StateName(tab, i)}, dir, engine,
                                sink);
        bytes += engine.bytesRead;
        lines += sink.lines;
        ++searches;
        benchmark::DoNotOptimize(sink.lines);
    }
    // The library wants the bytes of all iterations here and divides by the time itself, while the
    // two counters are averages per search: 3 searches with 600 lines in all give 200.
    state.SetBytesProcessed(bytes);
    state.counters["bytes_read_per_search"] =
        static_cast<double>(bytes) / static_cast<double>(searches);
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(searches);
    state.SetLabel(state.range(0) == 0 ? "sample" : "national");
}

}  // namespace

// Argument 0: the bundled sample; 1: the national-size set.
BENCHMARK_CAPTURE(Search, city_exact, 1, "SPRINGFIELD")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, city_sounds, 2, "SMITH")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, city_partial, 3, "VILLE")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, county_cities, 4, "JEFFERSON")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
// The centre comes from the coordinates fixed in Search, not from this key.
BENCHMARK_CAPTURE(Search, near, 5, "X")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, county_exact, 6, "JEFFERSON")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, county_sounds, 7, "JEFFERSON")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, county_partial, 8, "SON")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
