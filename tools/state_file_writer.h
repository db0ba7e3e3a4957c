#pragma once
// Writes one state's places as a state file: header with the limits, the
// sorted county names, the sorted place records.
#include <string>
#include <vector>

#include "tools/gnis_reader.h"

namespace ts {

struct StateFileSummary {
    int places = 0;
    int counties = 0;
};

// The bytes of the file for these places (all of one state).
std::string StateFileBytes(std::vector<PlaceRow> places, StateFileSummary& summary);

// Writes the bytes under a temporary name in dir and renames it to path, so
// an interrupted build never leaves half a file. Returns an error text or "".
std::string WriteFileAtomically(const std::string& dir, const std::string& name,
                                const std::string& bytes);

// The state file and, beside it, its group index (name + ".idx").
std::string WriteStateFile(const std::string& dir, const std::string& name,
                           const std::string& bytes);

}  // namespace ts
