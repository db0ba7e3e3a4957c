// The resolver's plan: a task for each state with readings to look for,
// the tasks run several at a time, the centres the answers may want, what
// the tasks found put together, and each place answered (ResolvePlaces).
#include "trees/resolve.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/states.h"
#include "search/every_place.h"
#include "search/offered_states.h"
#include "trees/resolve_parts.h"

namespace ts {

using namespace resolving;

namespace {

bool LooksInFiles(const Wanted& w) {
    return w.searched || !w.areaKey.empty() || w.wantState;
}

// A task for each state with readings to look for; those without a state
// are looked for in all.
std::vector<Task> TasksOf(const std::vector<Wanted>& wanted, const std::string& directory) {
    std::vector<int> byState[StateTableSize + 1];
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i)
        if (LooksInFiles(wanted[i]))
            byState[wanted[i].text.state].push_back(i);
    std::vector<Task> tasks;
    for (int s = 1; s <= StateTableSize; ++s) {
        Task t;
        t.state = s;
        t.here = byState[s];
        // DC and the territories are looked in for a place without a state
        // only where their files are.
        if (!IsTerritory(s) || StateOffered(directory, s))
            t.here.insert(t.here.end(), byState[0].begin(), byState[0].end());
        if (!t.here.empty())
            tasks.push_back(std::move(t));
    }
    return tasks;
}

// The states are independent: several are read at a time, the largest
// files first; each task keeps what it found.
void RunTasks(const std::vector<Task*>& tasks, const std::string& directory,
              const std::function<void(int, int)>& progress, int jobs,
              const std::function<void(Task&, EngineState&)>& step) {
    std::vector<size_t> order(tasks.size());
    std::vector<int64_t> sizes(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        order[t] = t;
        sizes[t] = StateFileSize(directory, tasks[t]->state);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::atomic<size_t> next{0};
    std::mutex mutex;
    int done = 0;
    auto work = [&] {
        EngineState engine;
        for (size_t n; (n = next++) < tasks.size();) {
            Task& task = *tasks[order[n]];
            const int64_t before = engine.bytesRead;
            step(task, engine);
            task.bytesRead += engine.bytesRead - before;
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (progress)
                progress(done, static_cast<int>(tasks.size()));
        }
    };
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(tasks.size())));
    if (workers == 1) {
        work();
        return;
    }
    // Memory that runs out on a helper thread is the run's to report: the
    // first such failure is thrown again here, once every thread has ended.
    std::exception_ptr failed;
    std::mutex failedMutex;
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            next = tasks.size();
            std::lock_guard<std::mutex> lock(failedMutex);
            if (!failed)
                failed = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int w = 0; w < workers; ++w) threads.emplace_back(guarded);
    } catch (...) {
        // Threads the system would not give: this one works beside those
        // that were started.
        guarded();
    }
    for (std::thread& t : threads) t.join();
    if (failed)
        std::rethrow_exception(failed);
}

// What the answers may take of the counties and states, once every state
// has found its towns: the county written beside the first reading found
// only outside it, or, for a place with no town found exactly or by a
// former name and none outside its county, the areas of all its readings
// (as Answer takes them).
std::vector<unsigned> AreasWanted(const std::vector<Task>& tasks,
                                  const std::vector<std::vector<int>>& readingsOf,
                                  const std::vector<Wanted>& wanted) {
    std::vector<char> town(wanted.size()), elsewhere(wanted.size()), county(wanted.size()),
        area(wanted.size());
    for (const Task& task : tasks)
        for (size_t i = 0; i < task.here.size(); ++i) {
            const Found& f = task.found[i];
            const int r = task.here[i];
            town[r] |= static_cast<char>(!f.step[ExactStep].empty() || !f.step[VariantStep].empty());
            elsewhere[r] |= static_cast<char>(!f.elsewhere.empty());
            county[r] |= static_cast<char>(f.countyHere);
            area[r] |= static_cast<char>(f.areaHere);
        }
    std::vector<unsigned> wants(wanted.size(), 0);
    for (const std::vector<int>& readings : readingsOf) {
        if (std::any_of(readings.begin(), readings.end(),
                        [&](int r) { return !wanted[r].townAfterAreas && town[r]; })) {
            // A town of the name of a county the tree writes: the county too.
            for (const int r : readings)
                if ((wanted[r].countyInTree || wanted[r].countyOfName) && area[r])
                    wants[r] = WantsAreas;
            continue;
        }
        const auto outside =
            std::find_if(readings.begin(), readings.end(), [&](int r) { return elsewhere[r] != 0; });
        if (outside != readings.end()) {
            wants[*outside] = WantsWritten;
            continue;
        }
        // The county written too, for a town the data lacks.
        for (const int r : readings)
            wants[r] = WantsAreas | (county[r] ? WantsTownCounty : 0u);
    }
    return wants;
}

// The states a place names only a county or the state of: the centre such
// a place takes is a read of the state's file anyway, so looking the
// state's towns up first would only add to it.
std::vector<char> StatesReadForCentres(const std::vector<Wanted>& wanted,
                                       const std::vector<std::vector<int>>& readingsOf) {
    std::vector<char> read(StateTableSize + 1, 0);
    for (const std::vector<int>& readings : readingsOf) {
        if (std::any_of(readings.begin(), readings.end(), [&](int r) { return wanted[r].searched; }))
            continue;
        for (const int r : readings)
            if (LooksInFiles(wanted[r]))
                read[wanted[r].text.state] = 1;
    }
    return read;
}

// Every state's steps, by its indexes where they fit, then the centres the
// answers may want of the states whose places were looked up.
void FindInStates(std::vector<Task>& tasks, const std::vector<Wanted>& wanted,
                  const std::vector<std::vector<int>>& readingsOf, const std::string& directory,
                  const std::function<void(int, int)>& progress, int jobs, SoundsLikeCodes codes) {
    std::vector<Task*> all;
    for (Task& t : tasks) all.push_back(&t);
    const std::vector<char> readForCentres = StatesReadForCentres(wanted, readingsOf);
    RunTasks(all, directory, progress, jobs, [&](Task& task, EngineState& engine) {
        if (readForCentres[task.state] != 0 || !IndexedSteps(task, wanted, directory, engine, codes))
            WholeFileSteps(task, wanted, directory, engine, codes);
    });
    const std::vector<unsigned> wants = AreasWanted(tasks, readingsOf, wanted);
    std::vector<Task*> areas;
    std::vector<std::vector<unsigned>> wantsOf(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        for (const int r : tasks[t].here) wantsOf[t].push_back(wants[r]);
        if (tasks[t].indexed &&
            std::any_of(wantsOf[t].begin(), wantsOf[t].end(), [](unsigned w) { return w != 0; }))
            areas.push_back(&tasks[t]);
    }
    RunTasks(areas, directory, {}, jobs, [&](Task& task, EngineState& engine) {
        AreaSteps(task, wanted, wantsOf[static_cast<size_t>(&task - tasks.data())], directory, engine);
    });
}

// What the tasks found, put together in state order, reading by reading.
std::vector<Found> Merged(std::vector<Task>& tasks, size_t count, ResolveStats* stats) {
    std::vector<Found> merged(count);
    for (Task& task : tasks) {
        for (size_t i = 0; i < task.here.size(); ++i) {
            Found& to = merged[task.here[i]];
            Found& from = task.found[i];
            for (int s = ExactStep; s < StepCount; ++s)
                for (Candidate& c : from.step[s]) to.step[s].push_back(std::move(c));
            for (Candidate& c : from.elsewhere) to.elsewhere.push_back(std::move(c));
            for (AreaAnswer& a : from.areas) to.areas.push_back(std::move(a));
            for (AreaAnswer& a : from.written) to.written.push_back(std::move(a));
            to.countyHere = to.countyHere || from.countyHere;
            to.areaHere = to.areaHere || from.areaHere;
        }
        if (!stats)
            continue;
        stats->bytesRead += task.bytesRead;
        if (task.systemError != 0) {
            stats->unreadable.push_back(std::string("TWS.") + StateAbbreviations[task.state] + ": " +
                                        StateFileTrouble(task.systemError));
        } else if (task.missing) {
            stats->missingStates.push_back(task.state);
        }
    }
    if (stats)
        stats->statesRead = static_cast<int>(tasks.size());
    return merged;
}

// A step found in one state hides the later steps of the others: the
// candidates of a reading are those of its first step over all states.
void KeepFirstSteps(Found& f) {
    for (int s = ExactStep; s < StepCount; ++s)
        if (!f.step[s].empty()) {
            for (int later = s + 1; later < StepCount; ++later) f.step[later].clear();
            return;
        }
}

}  // namespace

std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory, ResolveStats* stats,
                                         const std::function<void(int, int)>& progress, int jobs,
                                         SoundsLikeCodes sounds) {
    std::vector<std::string> texts;
    texts.reserve(places.size());
    for (const PlaceInput& p : places) texts.push_back(p.text);
    const TreeHabit habit = HabitOf(texts);
    std::vector<Wanted> wanted;
    std::vector<std::vector<int>> readingsOf(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        for (const PlaceText& t : PlaceReadings(places[i].text, places[i].form, habit)) {
            readingsOf[i].push_back(static_cast<int>(wanted.size()));
            wanted.push_back(Prepare(t, sounds));
            wanted.back().place = static_cast<int>(i);
        }
    MarkCountiesOfTheTree(wanted);
    std::vector<Task> tasks = TasksOf(wanted, directory);
    FindInStates(tasks, wanted, readingsOf, directory, progress, jobs, sounds);
    std::vector<Found> merged = Merged(tasks, wanted.size(), stats);
    for (Found& f : merged) KeepFirstSteps(f);
    std::vector<ResolvedPlace> out;
    out.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        out.push_back(Answer(places[i], readingsOf[i], wanted, merged));
    return out;
}

}  // namespace ts
