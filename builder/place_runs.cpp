#include "builder/place_runs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <queue>

#include "builder/state_file_writer.h"
#include "records/little_endian.h"
#include "platform/file_beside.h"

namespace ts {

namespace {

// A place in a run: its name and feature id, each as a length byte and its
// bytes, then its county and class (their numbers in the state's lists, as
// first met) as 4 bytes each, little-endian, then its 6 position bytes.
constexpr size_t FixedBytes = 4 + 4 + 6;
constexpr size_t LargestEntry = 2 * 256 + FixedBytes;
// What is gathered before a write, and read at a time from each run.
constexpr size_t WriteChunk = 1 << 16;
constexpr size_t ReadChunk = 1 << 16;

void PutWord(std::string& out, uint32_t v) {
    PutLittleEndian(out, v, 4);
}

uint32_t GetWord(const unsigned char* p) {
    return static_cast<uint32_t>(GetLittleEndian(p, 4));
}

// s must be at most 255 bytes: a size of 256 would be stored as 0, and the reader would take the
// text for the next fields.
void PutPiece(std::string& out, std::string_view s) {
    out.push_back(static_cast<char>(s.size()));
    out += s;
}

std::string ScratchError(const PlaceRuns& runs, int err) {
    return runs.dir + ": cannot keep the places read in a scratch file there: " +
           std::strerror(err);
}

// The scratch file, made on the first spill and unnamed at once.
std::string OpenScratch(PlaceRuns& runs) {
    if (runs.fd.Valid())
        return "";
    std::string path = runs.dir + "/.TWS.runs.XXXXXX";
    int slot = -1;
    const int fd = CreateTemporary(path, slot);
    // Kept before the calls below, which may change errno.
    const int err = errno;
    if (fd >= 0)
        unlink(path.c_str());
    ForgetTemporary(slot);
    if (fd < 0)
        return ScratchError(runs, err);
    runs.fd.Reset(fd);
    return "";
}

std::string Append(PlaceRuns& runs, std::string& chunk) {
    if (const int err = WriteAll(runs.fd.Get(), chunk.data(), chunk.size()); err != 0)
        return ScratchError(runs, err);
    runs.end += static_cast<int64_t>(chunk.size());
    chunk.clear();
    return "";
}

// One place as read back from a run.
struct RunPlace {
    // Views into the reader's buffer: the next NextRunPlace on the same reader may move the bytes,
    // so they must be used or copied before it.
    std::string_view name, featureId;
    uint32_t county = 0, featureClass = 0;
    const uint8_t* position = nullptr;
};

// Reads one run a chunk at a time.
struct RunReader {
    PlaceRun run;
    int64_t done = 0;  // bytes of the run read into the buffer
    std::vector<unsigned char> buffer;
    size_t at = 0, length = 0;
    RunPlace place;
};

// The next place of the run into reader.place; false at its end, or with
// err set when the file cannot be read or holds what was not written.
bool NextRunPlace(int fd, RunReader& r, int& err) {
    // Refilled when less than a largest entry is unread, so that no entry is cut by the buffer's
    // end. With 500 bytes left, these move to the front and up to 66062 - 500 = 65562 more are
    // read behind them.
    if (r.length - r.at < LargestEntry && r.done < r.run.bytes) {
        std::memmove(r.buffer.data(), r.buffer.data() + r.at, r.length - r.at);
        r.length -= r.at;
        r.at = 0;
        const size_t want = std::min<int64_t>(r.buffer.size() - r.length, r.run.bytes - r.done);
        const ssize_t got = PreadFully(fd, r.buffer.data() + r.length, want, r.run.at + r.done);
        if (got != static_cast<ssize_t>(want)) {
            err = got < 0 ? errno : EIO;
            return false;
        }
        r.length += want;
        r.done += static_cast<int64_t>(want);
    }
    if (r.at == r.length)
        return false;
    const unsigned char* p = r.buffer.data() + r.at;
    const size_t left = r.length - r.at;
    const size_t nameLength = p[0];
    // The first test makes sure the id's length byte is in the buffer before the second reads it.
    // A name of 5 bytes and an id of 6 need 2 + 5 + 6 + 14 = 27.
    if (left < 2 + nameLength || left < 2 + nameLength + p[1 + nameLength] + FixedBytes) {
        err = EIO;
        return false;
    }
    const size_t idLength = p[1 + nameLength];
    r.place.name = {reinterpret_cast<const char*>(p + 1), nameLength};
    r.place.featureId = {reinterpret_cast<const char*>(p + 2 + nameLength), idLength};
    const unsigned char* fixed = p + 2 + nameLength + idLength;
    r.place.county = GetWord(fixed);
    r.place.featureClass = GetWord(fixed + 4);
    r.place.position = fixed + 8;
    r.at += 2 + nameLength + idLength + FixedBytes;
    return true;
}

RunReader StartRun(const PlaceRun& run) {
    RunReader r;
    r.run = run;
    r.buffer.resize(ReadChunk + LargestEntry);
    return r;
}

// Whether a's place comes before b's in the state file: by record, then by
// run (the runs were written in the order read).
bool RunBefore(const RunReader& a, size_t ai, const RunReader& b, size_t bi,
               const std::vector<int>& countyNumber) {
    // The same order as PlaceBefore, by which each run was sorted: the merge is right only while
    // the two agree.
    if (a.place.name != b.place.name)
        return a.place.name < b.place.name;
    if (a.place.county != b.place.county)
        return countyNumber[a.place.county] < countyNumber[b.place.county];
    if (const int c = std::memcmp(a.place.position, b.place.position, 6); c != 0)
        return c < 0;
    return ai < bi;
}

}  // namespace

uint64_t HeldCost(const PlaceRow& place) {
    return sizeof(HeldPlace) + 2 + std::min<size_t>(place.name.size(), 255) +
           std::min<size_t>(place.featureId.size(), 255);
}

bool HasRuns(const PlaceRuns& runs, int state) {
    return static_cast<size_t>(state) < runs.byState.size() && !runs.byState[state].empty();
}

std::string SpillState(PlaceRuns& runs, int state, HeldState& held) {
    if (held.places.empty())
        return "";
    if (std::string why = OpenScratch(runs); !why.empty())
        return why;
    // These numbers serve the sort and are not written, since a county met later can shift them.
    // Lake and Adams are 2 and 1 now; once Clay is met, Lake becomes 3, but still comes after
    // Adams, so the run stays in order for the merge.
    const std::vector<int> countyNumber = CountyNumbers(held);
    std::vector<uint32_t> order(held.places.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return PlaceBefore(held, countyNumber, held.places[a], held.places[b]);
    });
    PlaceRun run;
    run.at = runs.end;
    std::string chunk;
    for (const uint32_t i : order) {
        const HeldPlace& p = held.places[i];
        PutPiece(chunk, HeldText(held, p.name));
        PutPiece(chunk, HeldText(held, p.featureId));
        PutWord(chunk, p.county);
        PutWord(chunk, p.featureClass);
        chunk.append(reinterpret_cast<const char*>(p.position), 6);
        if (chunk.size() >= WriteChunk)
            if (std::string why = Append(runs, chunk); !why.empty())
                return why;
    }
    if (std::string why = Append(runs, chunk); !why.empty())
        return why;
    run.bytes = runs.end - run.at;
    if (runs.byState.size() <= static_cast<size_t>(state))
        runs.byState.resize(state + 1);
    runs.byState[state].push_back(run);
    // Emptied only once the run is recorded: an error above leaves the places held. The places
    // refer to the text, so both go together.
    held.places = {};
    held.text = TextArena{};
    return "";
}

namespace {

// The places of the runs [first, last) of a state, in the order of their
// records (RunBefore), each to take; false stops with an error text in why.
std::string MergeEach(PlaceRuns& runs, const std::vector<PlaceRun>& list, size_t first, size_t last,
                      const std::vector<int>& countyNumber,
                      const std::function<bool(const RunPlace&)>& take) {
    std::vector<RunReader> readers;
    for (size_t i = first; i < last; ++i) readers.push_back(StartRun(list[i]));
    auto later = [&](size_t a, size_t b) {
        return RunBefore(readers[b], b, readers[a], a, countyNumber);
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
    int err = 0;
    for (size_t i = 0; i < readers.size(); ++i)
        if (NextRunPlace(runs.fd.Get(), readers[i], err))
            next.push(i);
    while (!next.empty() && err == 0) {
        const size_t i = next.top();
        next.pop();
        if (!take(readers[i].place)) {
            err = EIO;
            break;
        }
        if (NextRunPlace(runs.fd.Get(), readers[i], err))
            next.push(i);
    }
    return err != 0 ? ScratchError(runs, err) : "";
}

// The runs of a state merged a fan-in at a time, in order, into runs at the
// scratch file's end, until no more than fanIn are left.
std::string MergeInPasses(PlaceRuns& runs, std::vector<PlaceRun>& list, size_t fanIn,
                          const std::vector<int>& countyNumber) {
    while (list.size() > fanIn) {
        std::vector<PlaceRun> merged;
        for (size_t first = 0; first < list.size(); first += fanIn) {
            const size_t last = std::min(list.size(), first + fanIn);
            if (last - first == 1) {
                merged.push_back(list[first]);
                continue;
            }
            PlaceRun run;
            run.at = runs.end;
            std::string chunk, why;
            why = MergeEach(runs, list, first, last, countyNumber, [&](const RunPlace& p) {
                PutPiece(chunk, p.name);
                PutPiece(chunk, p.featureId);
                PutWord(chunk, p.county);
                PutWord(chunk, p.featureClass);
                chunk.append(reinterpret_cast<const char*>(p.position), 6);
                return chunk.size() < WriteChunk || Append(runs, chunk).empty();
            });
            if (why.empty())
                why = Append(runs, chunk);
            if (!why.empty())
                return why;
            run.bytes = runs.end - run.at;
            merged.push_back(run);
        }
        list = std::move(merged);
    }
    return "";
}

}  // namespace

size_t RunBufferBytes() {
    return ReadChunk + LargestEntry;
}

uint64_t LeastMemoryBound() {
    // A spill's chunk, and the buffers of a merge of four runs.
    return WriteChunk + 4 * RunBufferBytes();
}

std::string MergeRuns(PlaceRuns& runs, int state, HeldState& held, uint64_t memoryBound) {
    if (!HasRuns(runs, state))
        return "";
    const std::vector<int> countyNumber = CountyNumbers(held);
    // The merge's buffers count within the bound: as many runs at once as
    // half of it holds (two at least), in passes when there are more.
    const size_t fanIn =
        std::max<size_t>(2, static_cast<size_t>(memoryBound / 2 / RunBufferBytes()));
    std::vector<PlaceRun>& list = runs.byState[state];
    std::string why = MergeInPasses(runs, list, fanIn, countyNumber);
    if (why.empty())
        why = MergeEach(runs, list, 0, list.size(), countyNumber, [&](const RunPlace& p) {
            HeldPlace h;
            if (p.county >= held.counties.size() || p.featureClass >= held.classes.size() ||
                !AddText(held.text, p.name, h.name) || !AddText(held.text, p.featureId, h.featureId))
                return false;
            h.county = p.county;
            h.featureClass = p.featureClass;
            std::memcpy(h.position, p.position, 6);
            held.places.push_back(h);
            return true;
        });
    list.clear();
    return why;
}

// Reads one run at a time with one buffer. The view given to take is good only during the call; an
// id that stands in several places is given each time, an empty one not at all.
std::string ForEachRunId(const PlaceRuns& runs,
                         const std::function<void(std::string_view)>& take) {
    int err = 0;
    for (const std::vector<PlaceRun>& ofState : runs.byState)
        for (const PlaceRun& run : ofState) {
            RunReader r = StartRun(run);
            while (NextRunPlace(runs.fd.Get(), r, err))
                if (!r.place.featureId.empty())
                    take(r.place.featureId);
            if (err != 0)
                return ScratchError(runs, err);
        }
    return "";
}

}  // namespace ts
