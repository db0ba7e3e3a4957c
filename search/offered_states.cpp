#include "search/offered_states.h"

#include <sys/stat.h>

#include "common/states.h"

namespace ts {

bool StateOffered(const std::string& directory, int index) {
    if (index >= 1 && index <= StateCount)
        return true;
    if (!IsTerritory(index))
        return false;
    // There at all: a file that is there but cannot be read is reported
    // like a missing state's, not passed over.
    const std::string path = (directory.empty() ? std::string(".") : directory) + "/TWS." +
                             StateAbbreviations[index];
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace ts
