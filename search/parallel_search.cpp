#include "search/parallel_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace ts {

namespace {

// A worker hands its records over a chunk at a time; a state that is not
// being written holds at most HeldBytes, so memory stays bounded however
// many matches the later states have.
constexpr size_t ChunkBytes = 16 * 1024;
constexpr size_t HeldBytes = 64 * 1024;

void PutText(std::string& b, std::string_view t) {
    const size_t n = t.size() < 0xFFFF ? t.size() : 0xFFFF;
    b += static_cast<char>(n & 0xFF);
    b += static_cast<char>(n >> 8);
    b.append(t.data(), n);
}

std::string_view GetText(const std::string& b, size_t& at) {
    const size_t n = static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
    at += 2;
    const std::string_view t(b.data() + at, n);
    at += n;
    return t;
}

// One state's finished chunks, and whether its search has ended.
struct StateQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    size_t held = 0;
    bool done = false;
};

struct Shared {
    std::vector<StateQueue> queues;
    std::atomic<size_t> head{0};  // the state being written
    std::atomic<bool> stop{false};
    // What a worker threw (out of memory): the search stops, and the calling
    // thread throws it again once the workers are joined.
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    explicit Shared(size_t n) : queues(n) {}
};

struct WorkerSink : MatchSink {
    Shared& shared;
    size_t index;
    std::string chunk;
    WorkerSink(Shared& s, size_t i) : shared(s), index(i) { chunk.reserve(ChunkBytes); }

    // The chunk into the state's queue; a state whose turn it is not waits
    // while it holds its share.
    void Hand(bool last) {
        StateQueue& q = shared.queues[index];
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            if (!last)
                q.changed.wait(lock, [&] {
                    return shared.stop || shared.head == index || q.held < HeldBytes;
                });
            if (!chunk.empty()) {
                q.held += chunk.size();
                q.chunks.push_back(std::move(chunk));
            }
            q.done = last;
        }
        q.changed.notify_all();
        chunk = std::string();
        chunk.reserve(ChunkBytes);
    }
    bool Matched(const MatchRecord& r) override {
        PackRecord(chunk, r);
        if (chunk.size() >= ChunkBytes)
            Hand(false);
        return !shared.stop;
    }
};

// A worker takes the states in order, as far ahead of the writer as they
// go: a state waiting for its turn holds at most HeldBytes, so a large state
// being written holds no worker back from the ones after it.
void WorkOn(Shared& shared, const SearchQuery& q, const std::vector<StateRef>& states,
            const std::string& directory, std::atomic<size_t>& next) {
    EngineState engine;
    for (size_t t; !shared.stop && (t = next++) < states.size();) {
        WorkerSink sink(shared, t);
        if (!shared.stop)
            SearchStateFile(q, states[t], directory, engine, sink);
        sink.Hand(true);
    }
}

// Stops every worker and the writer after a worker's failure.
void Fail(Shared& shared, std::exception_ptr e) {
    {
        std::lock_guard<std::mutex> lock(shared.failureMutex);
        if (!shared.failure)
            shared.failure = std::move(e);
    }
    shared.failed = true;
    shared.stop = true;
    for (StateQueue& sq : shared.queues) {
        { std::lock_guard<std::mutex> lock(sq.mutex); }
        sq.changed.notify_all();
    }
}

void Work(Shared& shared, const SearchQuery& q, const std::vector<StateRef>& states,
          const std::string& directory, std::atomic<size_t>& next) {
    try {
        WorkOn(shared, q, states, directory, next);
    } catch (...) {
        Fail(shared, std::current_exception());
    }
}

// The records of state index to the sink as they come; false when it stopped.
bool Deliver(Shared& shared, size_t index, const StateRef& state, MatchSink& sink) {
    StateQueue& q = shared.queues[index];
    for (;;) {
        std::string chunk;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.changed.wait(lock, [&] { return !q.chunks.empty() || q.done || shared.failed; });
            if (shared.failed)
                return false;
            if (q.chunks.empty())
                return true;
            chunk = std::move(q.chunks.front());
            q.chunks.pop_front();
            q.held -= chunk.size();
        }
        q.changed.notify_all();
        MatchRecord r;
        for (size_t at = 0; at < chunk.size();) {
            at = UnpackRecord(chunk, at, &state, r);
            const bool goOn =
                r.Kind == MatchKind::StateNotFound ? sink.Missing(state, r.SystemError)
                                                    : sink.Matched(r);
            if (!goOn)
                return false;
        }
    }
}

void MoveHead(Shared& shared, size_t to) {
    shared.head = to;
    if (to < shared.queues.size()) {
        // Its worker may be waiting for its turn.
        StateQueue& q = shared.queues[to];
        { std::lock_guard<std::mutex> lock(q.mutex); }
        q.changed.notify_all();
    }
}

}  // namespace

int64_t StateFilesBytes(const std::vector<StateRef>& states, const std::string& directory) {
    int64_t bytes = 0;
    for (const StateRef& s : states) {
        struct stat st {};
        const std::string path =
            (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(s);
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes += static_cast<int64_t>(st.st_size);
    }
    return bytes;
}

bool WorthThreads(size_t done, size_t left, int64_t bytes, int64_t bytesPerWorker) {
    // What the states left would read at the rate of those done.
    return done > 0 && left > 0 &&
           bytes / static_cast<int64_t>(done) * static_cast<int64_t>(left) >= 2 * bytesPerWorker;
}

int ProcessorsFree(int jobs, const char* statPath) {
    // The threads that are running or ready to run on the machine now, this
    // one among them.
    std::FILE* stat = std::fopen(statPath, "r");
    if (!stat)
        return jobs;
    char line[256];
    long running = 0;
    while (std::fgets(line, sizeof line, stat))
        if (std::sscanf(line, "procs_running %ld", &running) == 1)
            break;
    std::fclose(stat);
    const long busy = std::max(0L, running - 1);
    const long machine = std::max(1L, static_cast<long>(std::thread::hardware_concurrency()));
    return static_cast<int>(std::clamp<long>(machine - busy, 1, std::max(1, jobs)));
}

int WorkersFor(int jobs, int64_t bytes, size_t states, int64_t bytesPerWorker) {
    const int64_t byBytes = std::max<int64_t>(1, bytes / std::max<int64_t>(1, bytesPerWorker));
    return static_cast<int>(
        std::max<int64_t>(1, std::min<int64_t>({jobs, byBytes, static_cast<int64_t>(states)})));
}

void PackRecord(std::string& b, const MatchRecord& r) {
    b += static_cast<char>(r.Kind);
    b += static_cast<char>(std::clamp(r.SystemError, 0, 255));
    b += static_cast<char>(r.Position ? 1 : 0);
    if (r.Position)
        b.append(reinterpret_cast<const char*>(r.Position), PositionBytes);
    ForEachTextField([&](const char*, auto view, auto) { PutText(b, r.*view); });
}

size_t UnpackRecord(const std::string& b, size_t at, const StateRef* state, MatchRecord& r) {
    r = MatchRecord{};
    r.Kind = static_cast<MatchKind>(b[at++]);
    r.SystemError = static_cast<unsigned char>(b[at++]);
    r.State = state;
    if (b[at++]) {
        r.Position = reinterpret_cast<const uint8_t*>(b.data() + at);
        at += PositionBytes;
    }
    ForEachTextField([&](const char*, auto view, auto) { r.*view = GetText(b, at); });
    return at;
}

namespace {

// The states from first on, each on the first worker free, to the sink in
// order; false when the sink stopped. Fewer threads than asked for when the
// system gives no more: those there are share the states; none at all, and
// the calling thread reads them.
bool SearchOnWorkers(const SearchQuery& q, const std::vector<StateRef>& states, size_t first,
                     const std::string& directory, size_t jobs, MatchSink& sink,
                     const StateBegins& begins, EngineState& engine) {
    Shared shared(states.size());
    shared.head = first;
    std::atomic<size_t> next{first};
    std::vector<std::thread> workers;
    try {
        for (size_t w = 0; w < jobs; ++w)
            workers.emplace_back(Work, std::ref(shared), std::cref(q), std::cref(states),
                                 std::cref(directory), std::ref(next));
    } catch (const std::system_error&) {
    }
    bool goOn = true;
    for (size_t i = first; i < states.size() && goOn; ++i) {
        if (begins)
            begins(states[i]);
        sink.Begin(states[i]);
        if (workers.empty()) {
            goOn = SearchStateFile(q, states[i], directory, engine, sink);
            continue;
        }
        goOn = Deliver(shared, i, states[i], sink);
        if (goOn)
            MoveHead(shared, i + 1);
    }
    if (!goOn) {
        shared.stop = true;
        MoveHead(shared, states.size());
        for (StateQueue& sq : shared.queues) {
            { std::lock_guard<std::mutex> lock(sq.mutex); }
            sq.changed.notify_all();
        }
    }
    for (std::thread& t : workers) t.join();
    if (shared.failure)
        std::rethrow_exception(shared.failure);
    return goOn;
}

}  // namespace

bool SearchStatesInParallel(const SearchQuery& q, const std::vector<StateRef>& states,
                            const std::string& directory, int jobs, MatchSink& sink,
                            const StateBegins& begins, int64_t bytesPerWorker) {
    if (jobs > 1)
        jobs = WorkersFor(jobs, StateFilesBytes(states, directory), states.size(), bytesPerWorker);
    // The first states here, until the search shows it is worth the threads.
    EngineState engine;
    bool goOn = true;
    size_t i = 0, workers = 0;
    for (; i < states.size() && goOn; ++i) {
        if (jobs > 1 && WorthThreads(i, states.size() - i, engine.bytesRead + engine.sideBytesRead,
                                     bytesPerWorker)) {
            // One worker would be this thread's pace and the hand-over's cost.
            workers = std::min<size_t>({static_cast<size_t>(ProcessorsFree(jobs)), states.size() - i,
                                        static_cast<size_t>(MostWorkers)});
            if (workers > 1)
                break;
            jobs = 1;
        }
        if (begins)
            begins(states[i]);
        sink.Begin(states[i]);
        goOn = SearchStateFile(q, states[i], directory, engine, sink);
    }
    if (goOn && i < states.size())
        goOn = SearchOnWorkers(q, states, i, directory, workers, sink, begins, engine);
    sink.Finish(SearchTotals{goOn});
    return goOn;
}

}  // namespace ts
