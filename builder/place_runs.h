#pragma once
// The places of a build beyond its memory bound, kept on disk as sort(1)
// keeps its lines: when the held places pass the bound, each state's are
// sorted in the order of their records and written as a run to one scratch
// file, and reading goes on with nothing held; when a state's files are
// written, its runs are merged back in order. The scratch file is made in
// the output directory and its name removed at once (a signal between the
// two removes it as it removes the build's other temporaries), so that it
// is gone however the build ends.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/gnis_reader.h"
#include "common/unique_fd.h"

namespace ts {

struct PlaceRun {
    int64_t at = 0, bytes = 0;  // in the scratch file
};

struct PlaceRuns {
    std::string dir;  // where the scratch file is made
    UniqueFd fd;
    int64_t end = 0;  // the scratch file's length
    std::vector<std::vector<PlaceRun>> byState;
};

// What a place costs as the bound counts it: its record and its texts.
uint64_t HeldCost(const PlaceRow& place);

// The state's held places sorted and written as one run; the state keeps
// its counties and classes, and holds no place. An error text or "".
std::string SpillState(PlaceRuns& runs, int state, HeldState& held);
bool HasRuns(const PlaceRuns& runs, int state);

// The state's runs merged into held (which holds its counties and classes
// and no place), its places in the order of their records, places of the
// same record in the order read; the runs are forgotten. The merge's buffers
// (RunBufferBytes a run) take at most half of memoryBound: with more runs
// than that holds, they are merged in passes, a few at a time, into longer
// runs at the scratch file's end. An error text or "".
std::string MergeRuns(PlaceRuns& runs, int state, HeldState& held, uint64_t memoryBound);

// What reading back one run holds in memory.
size_t RunBufferBytes();
// The least memory bound a build works in: a bound below it is raised to it.
uint64_t LeastMemoryBound();

// Each feature id of the places in the runs. An error text or "".
std::string ForEachRunId(const PlaceRuns& runs, const std::function<void(std::string_view)>& take);

}  // namespace ts
