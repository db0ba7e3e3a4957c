#pragma once
// Writes one state's places as a state file: header with the limits, the
// sorted county names, the sorted place records.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/gnis_reader.h"
#include "platform/file_beside.h"

namespace ts {

struct StateFileSummary {
    int places = 0;
    int counties = 0;
    // Pairs of places of the same name and county less than TwinKilometres
    // apart: one place from two overlapping sources, most likely.
    int64_t closeTwins = 0;
};
constexpr double TwinKilometres = 5.0;

// The bytes of the file for these places (all of one state).
std::string StateFileBytes(std::vector<PlaceRow> places, StateFileSummary& summary);
// The same for the places a build holds; fileOrder, when given, gets the
// places' numbers in the order of their records. placesInOrder says they
// are held in that order already (as merged from sorted runs).
std::string StateFileBytes(const HeldState& state, StateFileSummary& summary,
                           std::vector<uint32_t>* fileOrder, bool placesInOrder = false);

// Each county's number in the file (by its index in state.counties): its
// place among the names in sorted order; byName, when given, gets the
// indexes in that order.
std::vector<int> CountyNumbers(const HeldState& state, std::vector<uint32_t>* byName = nullptr);
// The order of the records: by name, county number, then position.
bool PlaceBefore(const HeldState& state, const std::vector<int>& countyNumber, const HeldPlace& a,
                 const HeldPlace& b);

// Writes the bytes under a temporary name in dir (".NAME.XXXXXX") and renames
// it to path (WriteBeside), so an interrupted build never leaves half a file;
// on a write error the temporary file is removed. Returns an error text or "".
std::string WriteFileAtomically(const std::string& dir, const std::string& name,
                                const std::string& bytes);

// Writes the bytes under a temporary name in dir, as WriteFileAtomically
// does, and to the disk, but holds the file open under that name in staged:
// a build renames the files of a state into place together (FinishBeside),
// or abandons them (AbandonBeside). Returns an error text or "".
std::string StageFile(const std::string& dir, const std::string& name, const std::string& bytes,
                      FileBeside& staged);

// The temporary files' table and RemoveTemporariesOnSignals (Ctrl+C,
// SIGTERM, SIGHUP and SIGXFSZ remove the temporary files being written, then
// end the program by the same signal) are those of platform/file_beside.h.

// The temporary files of a build that was killed outright (.TWS.XX.* of the
// 50 states, regular files only): call under the directory lock. Gives how
// many were removed.
int RemoveStaleTemporaries(const std::string& dir);

// The state file and, beside it, its group index (name + ".idx").
std::string WriteStateFile(const std::string& dir, const std::string& name,
                           const std::string& bytes);

}  // namespace ts
