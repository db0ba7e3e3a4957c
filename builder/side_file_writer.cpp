#include "builder/side_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <future>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "common/signal_free_thread.h"
#include "records/group_index.h"
#include "search/name_index.h"
#include "search/partial_index.h"
#include "records/record_reader.h"
#include "records/state_file_format.h"
#include "builder/state_file_writer.h"

namespace ts {

std::vector<SideRecord> SideRecordsOf(const std::string& bytes, const HeldState& state,
                                      const std::vector<uint32_t>& fileOrder,
                                      const VariantNames& variants, int64_t& variantsKept) {
    std::vector<RecordSpan> spans;
    PlaceRecordSpans(bytes, spans);
    std::vector<SideRecord> out(std::min(spans.size(), fileOrder.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const HeldPlace& p = state.places[fileOrder[i]];
        const std::string_view id = HeldText(state, p.featureId);
        out[i].featureId = id;
        out[i].featureClass = state.classes[p.featureClass];
        out[i].variants = VariantsOf(HeldText(state, p.name), id, variants);
        variantsKept += static_cast<int64_t>(out[i].variants.size());
    }
    return out;
}

namespace {

// One side file of a state and how it is made.
struct SideFileMaker {
    const char* suffix;
    std::function<std::string()> make;
};

// The files of a state beside its state file, in the order they are
// written: the group index, the ids and the variants from the bytes and the
// records (held until both are made), the indexes from the state file
// written under its temporary name at path, whose stamp they keep.
std::vector<SideFileMaker> SideFileMakers(const std::string& path, const FileStamp& stamp,
                                          std::shared_ptr<const std::string> bytes,
                                          std::shared_ptr<const std::vector<SideRecord>> records) {
    // A file the search fetches whole by its first read gets no index: a
    // lookup would cost more reads than the file.
    const bool indexed = static_cast<int64_t>(bytes->size()) > SmallFile;
    auto index = [path, indexed](IndexKind kind) {
        return [path, indexed, kind] { return indexed ? IndexBytes(path, kind) : std::string(); };
    };
    auto groups = [path] {
        GroupIndex groupIndex;
        if (!BuildGroupIndex(path, groupIndex))
            throw std::system_error(errno, std::generic_category(), path);
        return GroupIndexBytes(groupIndex);
    };
    return {{".idx", groups},
            {".ids", [bytes, records, stamp] { return FeatureIdsBytes(*bytes, stamp, *records); }},
            {".var", [bytes, records, stamp] { return VariantsBytes(*bytes, stamp, *records); }},
            {".nam", index(IndexKind::Names)},
            {".sdx", index(IndexKind::Classic)},
            {".nar", index(IndexKind::Nara)},
            {".dmc", index(IndexKind::DaitchMokotoff)},
            {".geo", index(IndexKind::Cells)},
            {".tri", [path, indexed] { return indexed ? PartialIndexBytes(path) : std::string(); }}};
}

}  // namespace

// A file to make, and what it is made into: written under its temporary
// name by the thread that made it (files of several states are written at
// once), or nothing, when its state has nothing to say in it.
struct SideFilePipeline::File {
    std::string dir, name;
    std::function<std::string()> make;
    std::promise<std::string> made;
    std::future<std::string> content;  // "" once staged or empty; else why it failed
    FileBeside staged;  // without a descriptor: nothing written
    size_t places = 0;  // of its state
    int stateEnds = 0;  // the last file of its state: the number of the state's report
};

SideFilePipeline::SideFilePipeline(int threads, size_t placesAtOnce)
    : placesAtOnce_(placesAtOnce) {
    // Threads only make it faster: where none can be started, the calling
    // thread makes every file.
    try {
        for (int i = 1; i < threads; ++i) workers_.push_back(SignalFreeThread([this] { Work(); }));
    } catch (const std::system_error&) {
    }
}

SideFilePipeline::~SideFilePipeline() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    // What was never renamed into place goes: the files made and written
    // that were never taken, and the states staged.
    for (const std::shared_ptr<File>& file : pending_)
        if (file->content.valid() &&
            file->content.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            AbandonBeside(file->staged);
    for (StagedState& staged : staged_) {
        for (FileBeside& side : staged.sides) AbandonBeside(side);
        AbandonBeside(staged.stateFile);
    }
}

void SideFilePipeline::Work() {
    for (;;) {
        std::shared_ptr<File> file;
        {
            // A file is made when the files being made leave room for it,
            // or when none is.
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] {
                return (stopping_ && queued_.empty()) ||
                       (!queued_.empty() &&
                        (making_ == 0 || making_ + queued_.front()->places <= placesAtOnce_));
            });
            if (queued_.empty())
                return;
            file = queued_.front();
            queued_.pop_front();
            making_ += file->places;
        }
        Make(*file);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            making_ -= file->places;
        }
        wake_.notify_all();
    }
}

void SideFilePipeline::Make(File& file) {
    try {
        const std::string content = file.make();
        // What the maker holds (the state's bytes and records) goes with it.
        file.make = nullptr;
        file.made.set_value(content.empty() ? std::string()
                                            : StageFile(file.dir, file.name, content, file.staged));
    } catch (...) {
        file.make = nullptr;
        file.made.set_exception(std::current_exception());
    }
}

void SideFilePipeline::Add(const std::string& dir, const std::string& name, FileBeside stateFile,
                           std::string bytes, std::vector<SideRecord> records,
                           std::function<void(std::string)> done) {
    const size_t places = records.size();
    MakeRoom(places);
    reports_.push_back(std::move(done));
    FileStamp stamp;
    StampOf(stateFile.fd.Get(), stamp);
    const std::string stagedPath = stateFile.tempPath;
    staged_.push_back({std::move(stateFile), {}, {}});
    std::vector<SideFileMaker> makers =
        SideFileMakers(stagedPath, stamp, std::make_shared<const std::string>(std::move(bytes)),
                       std::make_shared<const std::vector<SideRecord>>(std::move(records)));
    for (size_t i = 0; i < makers.size(); ++i) {
        auto file = std::make_shared<File>();
        file->dir = dir;
        file->name = name + makers[i].suffix;
        file->make = std::move(makers[i].make);
        file->content = file->made.get_future();
        file->places = places;
        file->stateEnds = i + 1 == makers.size() ? ++added_ : 0;
        pending_.push_back(file);
        if (workers_.empty())
            continue;
        const std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(file);
    }
    makers.clear();
    placesPending_ += places;
    pendingOf_.push_back(places);
    wake_.notify_all();
    while (!pending_.empty() && WriteNext(false)) {
    }
}

// The oldest file written under its temporary name when it is made (or,
// waiting, once it is): false when it is not made yet. After the last file
// of a state, its files are renamed into place.
bool SideFilePipeline::WriteNext(bool wait) {
    const std::shared_ptr<File> file = pending_.front();
    if (workers_.empty() && file->make)
        Make(*file);
    if (!wait && file->content.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    pending_.pop_front();
    StagedState& staged = staged_.front();
    std::string why;
    try {
        why = file->content.get();
    } catch (const std::system_error& e) {
        why = e.what();
    }
    if (failed_.empty())
        failed_ = why;
    // After a failure of its state the file goes: nothing of the state is
    // renamed into place.
    if (!failed_.empty())
        AbandonBeside(file->staged);
    else if (!file->staged.fd.Valid())
        staged.removed.push_back(file->dir + "/" + file->name);
    else
        staged.sides.push_back(std::move(file->staged));
    if (file->stateEnds > 0) {
        RenameIntoPlace(staged);
        staged_.pop_front();
        placesPending_ -= pendingOf_.front();
        pendingOf_.pop_front();
        const std::function<void(std::string)> done = std::move(reports_.front());
        reports_.pop_front();
        done(std::exchange(failed_, std::string()));
    }
    return true;
}

// The files of a state, written under their temporary names, renamed into
// place at once: the side files, then the state file, whose stamp they keep.
// A search that finds them of two builds in the moment between looks again
// (OpenSideFiles). After a failure nothing more is renamed: the old state
// file stays with what is left of its side files, which fit it or are
// passed over.
void SideFilePipeline::RenameIntoPlace(StagedState& staged) {
    std::string failedPath;
    for (FileBeside& side : staged.sides) {
        if (!failed_.empty()) {
            AbandonBeside(side);
        } else if (const int err = FinishBeside(side, failedPath); err != 0) {
            failed_ = failedPath + ": " + std::strerror(err);
        }
    }
    for (const std::string& path : staged.removed)
        if (failed_.empty() && unlink(path.c_str()) != 0 && errno != ENOENT)
            failed_ = path + ": " + std::strerror(errno);
    if (!failed_.empty()) {
        AbandonBeside(staged.stateFile);
    } else if (const int err = FinishBeside(staged.stateFile, failedPath); err != 0) {
        failed_ = failedPath + ": " + std::strerror(err);
    }
}

void SideFilePipeline::MakeRoom(size_t places) {
    // Each state waiting holds its state file and its side files open
    // under their temporary names, each in the table of temporary files
    // that a signal clears: a few states at once.
    while (!pending_.empty() &&
           (placesPending_ + places > placesAtOnce_ || staged_.size() >= StatesAtOnce))
        WriteNext(true);
}

void SideFilePipeline::Finish() {
    while (!pending_.empty()) WriteNext(true);
}

std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& bytes, std::vector<SideRecord> records,
                           int threads) {
    FileBeside stateFile;
    std::string why = StageFile(dir, name, bytes, stateFile);
    if (!why.empty())
        return why;
    SideFilePipeline pipeline(threads, SIZE_MAX);
    pipeline.Add(dir, name, std::move(stateFile), bytes, std::move(records),
                 [&](std::string w) { why = std::move(w); });
    pipeline.Finish();
    return why;
}

}  // namespace ts
