#pragma once
// The side files of a state file as tws-build writes them (TWS.XX.ids and
// TWS.XX.var, see search/side_files.h; the name index TWS.XX.nam and the
// code indexes TWS.XX.sdx, .nar and .dmc, see search/name_index.h): the facts of each place matched to
// its record in the written bytes, and the files written as the state files
// are, under a temporary name renamed into place.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/side_file_bytes.h"
#include "builder/all_names.h"
#include "builder/gnis_reader.h"
#include "platform/file_beside.h"

namespace ts {

// The facts of each place record of the bytes, in file order, from the
// places the bytes were made of (fileOrder as StateFileBytes gave it);
// variantsKept counts the variants given.
std::vector<SideRecord> SideRecordsOf(const std::string& stateFileBytes, const HeldState& state,
                                      const std::vector<uint32_t>& fileOrder,
                                      const VariantNames& variants, int64_t& variantsKept);

// Writes the state file name in dir and beside it name + ".idx", ".ids",
// ".var" and, for a state file larger than SmallFile, ".nam", ".sdx", ".nar",
// ".dmc", ".geo" and ".tri" (or removes an earlier build's where this one has
// nothing to say), as the pipeline does; up to threads of them made at once.
// An error text or "".
std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& stateFileBytes, std::vector<SideRecord> records,
                           int threads = 1);

// What a side file costs, a record of its state, while it is made.
constexpr int64_t SideFileBytesAPlace = 120;

// The side files of state after state, made on threads while the calling
// thread makes the next states' files, and written under temporary names by
// the thread that made each; once a state's are all written, they are
// renamed into place, and its state file (handed over written and held
// under its temporary name, StageFile) last: the side files keep its stamp,
// and a search sees the old files or the new, looking again in the moment
// between. Then that state's done is called with an error text or "". The states whose files are not
// all written hold no more than placesAtOnce records between them, and the
// files being made no more than placesAtOnce records of their states (one
// state, one file at least).
class SideFilePipeline {
public:
    SideFilePipeline(int threads, size_t placesAtOnce);
    ~SideFilePipeline();
    SideFilePipeline(const SideFilePipeline&) = delete;
    SideFilePipeline& operator=(const SideFilePipeline&) = delete;

    void Add(const std::string& dir, const std::string& name, FileBeside stateFile,
             std::string stateFileBytes, std::vector<SideRecord> records,
             std::function<void(std::string)> done);
    // The files of the states before written until the states not all
    // written leave room for a state of this many places (or none is left).
    void MakeRoom(size_t places);
    // Every file written, every done called.
    void Finish();

private:
    struct File;
    // A state's files written under their temporary names, and the files of
    // an earlier build it has nothing for.
    struct StagedState {
        FileBeside stateFile;
        std::vector<FileBeside> sides;
        std::vector<std::string> removed;
    };
    static constexpr size_t StatesAtOnce = 4;
    void RenameIntoPlace(StagedState& staged);
    void Work();
    static void Make(File& file);
    bool WriteNext(bool wait);

    size_t placesAtOnce_, placesPending_ = 0;
    std::deque<size_t> pendingOf_;  // the places of each state not all written
    size_t making_ = 0;  // the places of the states of the files being made
    int added_ = 0;
    std::deque<std::shared_ptr<File>> pending_;  // in the order written
    std::deque<std::function<void(std::string)>> reports_;
    std::string failed_;  // of the state being written
    std::deque<StagedState> staged_;  // of the states added, not yet in place
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<File>> queued_;  // for the workers
    bool stopping_ = false;
};

}  // namespace ts
