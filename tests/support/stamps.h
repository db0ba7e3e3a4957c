#pragma once
// The stamp a side file or index keeps of its state file, for the tests that
// compare two builds or move a file made for one state file beside another.
#include <string>

#include "records/index_layout.h"
#include "records/little_endian.h"
#include "search/side_files.h"

namespace ts::test {

// The words of a file named name (TWS.XX.suffix) that name its state
// file's stamp, set to stateCheck, and the check of its head that covers
// them made anew; other files as they are.
inline std::string WithStateCheck(const std::string& name, std::string bytes, uint64_t stateCheck) {
    for (const StampedWords& w : StampedFiles) {
        const std::string suffix = w.suffix;
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            bytes.size() < w.stateCheckAt + 8 || bytes.size() < w.headCheckAt + 8)
            continue;
        std::string word;
        PutLittleEndian(word, stateCheck, 8);
        bytes.replace(w.stateCheckAt, 8, word);
        if (w.headCheckAt != 0) {
            word.clear();
            PutLittleEndian(word, BytesCheck(bytes.data(), w.headCheckAt), 8);
            bytes.replace(w.headCheckAt, 8, word);
        }
    }
    return bytes;
}

// The bytes of a file a build wrote without the stamp of its state file:
// what two builds of one input write alike.
inline std::string WithoutStamp(const std::string& name, const std::string& bytes) {
    return WithStateCheck(name, bytes, 0);
}

// A side file or index made for one state file, as made for the state file
// at statePath (of the same header and county table).
inline std::string StampedFor(const std::string& name, const std::string& bytes,
                              const std::string& statePath) {
    PlaceRecordsOf at;
    if (!OpenPlaceRecords(statePath, at))
        return bytes;
    return WithStateCheck(name, bytes, at.headCheck);
}

}  // namespace ts::test
