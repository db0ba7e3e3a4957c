/*
 * Counts the processors the calling thread may run on from its affinity mask, falling back to the
 * machine's count, then to 1.
 */
#include "platform/processors.h"

#include <sched.h>

#include <cerrno>
#include <thread>

namespace ts {

int UsableProcessors() {
    // Masks larger than the fixed cpu_set_t for machines of many processors.
    for (int cpus = CPU_SETSIZE; cpus <= 64 * CPU_SETSIZE; cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0 && count > 0)
            return count;
        // EINVAL means the mask was too small, so the next size is tried: 1024, 4096, 16384,
        // 65536.
        if (got != 0 && errno != EINVAL)
            break;
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? static_cast<int>(machine) : 1;
}

}  // namespace ts
