#pragma once
// How many processors this process may run on.

namespace ts {

// The processors of the calling thread's affinity mask (what taskset, cgroup
// cpusets and container limits leave it), at least 1; the machine's count
// when the mask cannot be read.
int UsableProcessors();

}  // namespace ts
