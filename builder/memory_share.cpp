/*
 * Works out how many bytes of places a build may hold. PhysicalMemory and PlainInputBytes supply
 * the two arguments of DefaultMemoryBound, and all three take 0 to mean not known, which drops
 * that figure from the reckoning.
 */
#include "builder/memory_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "builder/place_runs.h"
#include "common/unique_fd.h"

namespace ts {

uint64_t DefaultMemoryBound(uint64_t physicalBytes, uint64_t inputBytes) {
    uint64_t bound = physicalBytes == 0
                         ? DefaultBoundLeast
                         : std::clamp(physicalBytes / MemoryShare, DefaultBoundLeast,
                                      DefaultBoundMost);
    // With 16 GB of memory the bound is 2 GB; 100 MB of input lowers it to 400 MB. Dividing the
    // bound avoids an overflow in multiplying a huge input size.
    if (inputBytes != 0 && inputBytes < bound / InputShare)
        bound = inputBytes * InputShare;
    return std::max(bound, LeastMemoryBound());
}

namespace {

// The control group's memory.max (cgroup v2), or 0 when it has none.
uint64_t GroupLimit() {
    std::FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "re");
    if (!f)
        return 0;
    char text[32] = {};
    const bool read = std::fgets(text, sizeof text, f) != nullptr;
    std::fclose(f);
    if (!read || text[0] < '0' || text[0] > '9')
        return 0;  // "max", or nothing
    return std::strtoull(text, nullptr, 10);
}

// The first bytes of a gzip or zip file: their text is not the file's size.
bool Compressed(const std::string& path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    unsigned char magic[2] = {};
    // A file that cannot be opened or has under two bytes counts as compressed, so its size is not
    // relied on.
    if (!fd.Valid() || read(fd.Get(), magic, 2) != 2)
        return true;
    return (magic[0] == 0x1F && magic[1] == 0x8B) || (magic[0] == 'P' && magic[1] == 'K');
}

}  // namespace

uint64_t PhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t machine =
        pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                  : 0;
    const uint64_t group = GroupLimit();
    // With one of them unknown, the larger is the known one.
    if (group == 0 || machine == 0)
        return std::max(machine, group);
    return std::min(machine, group);
}

uint64_t PlainInputBytes(const std::vector<std::string>& files) {
    uint64_t total = 0;
    for (const std::string& file : files) {
        struct stat st {};
        // One unknown file voids the whole total, as a partial sum would set the bound too low.
        if (file == "-" || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            Compressed(file))
            return 0;
        total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

}  // namespace ts
