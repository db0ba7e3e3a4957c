#pragma once
// The states of a search several at a time. Each state is searched on a
// worker thread into a queue of its own; the calling thread hands the
// records to the sink in exactly the order of a search of one state after
// another, so that the sink never knows there were threads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "search/state_search.h"

namespace ts {

// Called on the calling thread when the records of a state begin to reach
// the sink (and for a state that has none).
using StateBegins = std::function<void(const StateRef&)>;

// The threads that read states with files of these bytes, at most jobs: one
// for each bytesPerWorker, so that a small search runs on one thread.
constexpr int64_t BytesPerWorker = 4 << 20;
int WorkersFor(int jobs, int64_t bytes, size_t states, int64_t bytesPerWorker = BytesPerWorker);

// A search begins on the calling thread alone, as with -j 1, and goes on
// with threads for the states left once, at the rate of the states done,
// they would read twice bytesPerWorker (WorthThreads, asked after each
// state): threads cost about a millisecond to start and wake, more on a
// loaded machine, so a search that reads little (through an index) never
// pays for them, whatever the load, and one that reads much has them after
// its first state or two.
bool WorthThreads(size_t done, size_t left, int64_t bytes, int64_t bytesPerWorker = BytesPerWorker);

// Of jobs threads, those the machine has processors free for now (its
// processors less its threads running or ready to run but this one, as
// /proc/stat counts them; jobs where it cannot be read), at least 1: on a loaded machine a worker would wait for a
// processor, and the thread that hands its records on for it again.
int ProcessorsFree(int jobs, const char* statPath = "/proc/stat");

// A worker holds about half a megabyte (its read buffer, the records waiting
// in its state's queue, the chunk it fills): no search has more workers than
// this, so that each stays within 8 MB at its peak.
constexpr int MostWorkers = 6;

// false when the sink stopped the search. jobs below 2 searches on the
// calling thread alone; so does a search whose files are too small to pay
// for a thread (WorkersFor).
bool SearchStatesInParallel(const SearchQuery& q, const std::vector<StateRef>& states,
                            const std::string& directory, int jobs, MatchSink& sink,
                            const StateBegins& begins = {},
                            int64_t bytesPerWorker = BytesPerWorker);

// The bytes of the states' files in directory (those that are missing
// count none).
int64_t StateFilesBytes(const std::vector<StateRef>& states, const std::string& directory);

// A record packed into bytes and read back: what waits in a queue costs only
// its bytes. The views of the record read back point into the buffer.
void PackRecord(std::string& buffer, const MatchRecord& r);
size_t UnpackRecord(const std::string& buffer, size_t at, const StateRef* state, MatchRecord& r);

}  // namespace ts
