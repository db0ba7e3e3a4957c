#pragma once
// The side files of a state file as tws-build writes them (TWS.XX.ids and
// TWS.XX.var, see search/side_files.h; the name index TWS.XX.nam and the
// code indexes TWS.XX.sdx, .nar and .dmc, see search/name_index.h): the facts of each place matched to
// its record in the written bytes, and the files written as the state files
// are, under a temporary name renamed into place.
#include <cstdint>
#include <string>
#include <vector>

#include "search/side_files.h"
#include "builder/all_names.h"
#include "builder/gnis_reader.h"

namespace ts {

// The facts of each place record of the bytes, in file order, from the
// places the bytes were made of (fileOrder as StateFileBytes gave it);
// variantsKept counts the variants given.
std::vector<SideRecord> SideRecordsOf(const std::string& stateFileBytes, const HeldState& state,
                                      const std::vector<uint32_t>& fileOrder,
                                      const VariantNames& variants, int64_t& variantsKept);

// Writes name + ".ids", ".var" and, for a state file larger than SmallFile,
// ".nam", ".sdx", ".nar", ".dmc" and ".geo" beside the state file (written
// before, under its name), or removes an earlier build's where this one has
// nothing to say; up to threads of them made at once (each costs about
// SideFileBytesAPlace a record while it is made). An error text or "".
std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& stateFileBytes, std::vector<SideRecord> records,
                           int threads = 1);
constexpr int64_t SideFileBytesAPlace = 120;

}  // namespace ts
