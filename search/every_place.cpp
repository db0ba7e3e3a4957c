#include "search/every_place.h"

#include <unistd.h>

#include <algorithm>

#include "search/name_index.h"
#include "search/side_files.h"

namespace ts {

namespace {

// About what reading one record by its posting costs, in bytes of the file.
constexpr int64_t LookedUpRecordBytes = 2 * (PlaceNameWidth + 2 * ShortestPlaceRecord);

// One state's file open for a pass over its places: the county table read
// into the engine, the reader at the first place record, the side files
// readied; what it read counted into the engine when it goes.
struct StatePass {
    const StateRef& state;
    EngineState& engine;
    std::string path;
    RecordReader reader;
    SideFiles side;
    bool open = false;
    StateLimits limits;
    bool wholeHeader = false;
    // Why a file that opened is not read (NotAStateFile), or that it was
    // cut short (CutStateFile): 0 for a whole file.
    int damage = 0;

    // whole: every record is to be read; otherwise only the county table
    // and the records looked up.
    StatePass(const StateRef& s, const std::string& directory, EngineState& e, bool whole = true)
        : state(s), engine(e),
          path((directory.empty() ? std::string(".") : directory) + "/" + StateFileName(s)) {
        // A build renames a state's files one after the other: a look that
        // finds them of two builds looks again, until they are of one.
        for (int tries = 1; !Look(whole, tries < SettleTries); ++tries) {
            CloseSource(engine.file);
            open = false;
            usleep(SettleMicroseconds);
        }
    }
    // Opens the state file and readies its side files: false when they name
    // another state file while a build may be replacing them (and lookAgain).
    bool Look(bool whole, bool lookAgain) {
        engine.CountyTable.assign(1, std::string());
        FileSource& f = engine.file;
        if (!OpenSource(f, path))
            return true;
        open = true;
        const StateHeader header = ReadStateHeader(f);
        limits = header.Limits;
        wholeHeader = header.BytesRead == HeaderSize;
        // No counties, a negative count or fewer names than the count: damaged
        // (a count of 0 marks a file without data).
        damage = header.BytesRead < 2 || header.CountyCount < 0 ? NotAStateFile : 0;
        if (!header.HasCounties())
            return true;
        f.blockSize = whole ? 256 * 1024 : WindowSize;
        StartReader(reader, f);
        damage = NotAStateFile;
        if (!ReadCountyTable(reader, header.CountyCount, engine.CountyTable))
            return true;
        damage = EndsWithWholeRecord(f, ReaderOffset(reader)) ? 0 : CutStateFile;
        const bool settled = OpenSideFiles(side, path, f.fd, f.length, header.Bytes, engine.CountyTable);
        engine.sideBytesRead += side.bytesRead;
        side.bytesRead = 0;
        if (!settled && lookAgain)
            return false;
        // The facts of the few places a sink keeps are looked up by Keep.
        side.factsWanted = false;
        side.factsOnKeep = true;
        readable = true;
        return true;
    }
    ~StatePass() {
        engine.bytesRead += engine.file.bytesFetched;
        engine.file.bytesFetched = 0;
        engine.sideBytesRead += side.bytesRead;
        engine.checkBytesRead += side.named.bytesRead;
        if (open)
            CloseSource(engine.file);
    }
    StatePass(const StatePass&) = delete;
    StatePass& operator=(const StatePass&) = delete;

    bool readable = false;

    // A state or side file that is there but could not be opened comes
    // with its errno, never passed over in silence.
    bool NotFound(MatchSink& sink, int error = 0) const { return sink.Missing(state, error); }
    int OpenError() const { return engine.file.openError != 0 ? engine.file.openError : damage; }

    // A place record at offset to the sink, its facts left to Keep.
    bool Post(const Record& r, int64_t offset, MatchSink& sink) {
        static const std::string noCounty;
        const int counties = static_cast<int>(engine.CountyTable.size());
        const uint8_t* data = r.DataBytes();
        // Position bytes out of range: a damaged record, shown by no search.
        if (!PositionInRange(data + PlacePositionAt))
            return true;
        MatchRecord m;
        m.Kind = MatchKind::Place;
        m.State = &state;
        m.Name = std::string_view(reinterpret_cast<const char*>(r.data), r.NameLength());
        const int county = data[PlaceCountyAt];
        m.County = county >= 1 && county < counties ? std::string_view(engine.CountyTable[county])
                                                    : std::string_view(noCounty);
        m.Position = data + PlacePositionAt;
        const RecordSource source{&side, offset, r.data, r.length};
        m.Source = &source;
        AddSideFacts(side, offset, r.data, r.length, m);
        return sink.Matched(m);
    }

    bool Variants(MatchSink& sink) {
        return EachVariant(side, state, engine.file.fd, engine.CountyTable, sink,
                           [](const VariantEntry&) { return true; });
    }
};

// The keys of the index that the names want, into keys; false when the
// index does not fit.
bool KeysWanted(NameIndex& names, const std::vector<NameWanted>& wanted,
                std::vector<std::string>& keys) {
    std::vector<std::string> found, spellings;
    for (const NameWanted& w : wanted) {
        bool fits = true;
        if (w.match == NameWanted::Match::Spelled) {
            spellings.push_back(w.foldedKey);
            continue;
        }
        if (w.match == NameWanted::Match::Beginning)
            fits = KeysBeginning(names, w.foldedKey, found);
        else if (w.nearLimit > 0)
            fits = KeysNear(names, w.foldedKey, w.nearLimit, found,
                            w.match == NameWanted::Match::NearTrimmed);
        else
            found.assign(1, w.foldedKey);
        if (!fits)
            return false;
        keys.insert(keys.end(), found.begin(), found.end());
    }
    if (!spellings.empty()) {
        if (!KeysSpelled(names, spellings, " -.", found))
            return false;
        keys.insert(keys.end(), found.begin(), found.end());
    }
    return true;
}

// Whether the buckets of the keys hold so many postings that reading
// their records one by one would cost more than reading the file.
bool TooManyToLookUp(StatePass& pass, NameIndex& names, const std::vector<std::string>& keys) {
    int64_t total = 0, bytes = 0;
    for (const std::string& key : keys) {
        if (!BucketBytes(names, key, bytes))
            return true;
        total += bytes;
    }
    // A posting takes 16 bytes of its bucket.
    return total / 16 * LookedUpRecordBytes > pass.engine.file.length;
}

// The postings of the keys that a lookup wants, added to postings; false
// when its index does not fit (or, bounded, when they would be too many).
bool PostingsOf(StatePass& pass, const IndexLookup& lookup, std::vector<NamePosting>& postings,
                bool bounded) {
    NameIndex names;
    std::vector<std::string> keys;
    bool fits = OpenIndex(names, pass.path, lookup.kind, pass.side.named) &&
                KeysWanted(names, lookup.names, keys);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    fits = fits && !(bounded && TooManyToLookUp(pass, names, keys));
    std::vector<NamePosting> one;
    for (size_t k = 0; fits && k < keys.size(); ++k) {
        fits = LookUpName(names, keys[k], one);
        postings.insert(postings.end(), one.begin(), one.end());
    }
    pass.side.bytesRead += names.bytesRead;
    return fits;
}

// The records the lookups find, each once, in file order, each shown to be
// the reader's own; false when an index does not fit.
// With bounded, false too when reading the records one by one would cost
// more than reading the file.
bool RecordsLookedUp(StatePass& pass, const std::vector<IndexLookup>& lookups,
                     std::vector<NamePosting>& postings, IndexedRecords& records, bool bounded) {
    for (const IndexLookup& lookup : lookups)
        if (!PostingsOf(pass, lookup, postings, bounded))
            return false;
    std::sort(postings.begin(), postings.end(), [](const NamePosting& a, const NamePosting& b) {
        return a.offset < b.offset || (a.offset == b.offset && a.check < b.check);
    });
    postings.erase(std::unique(postings.begin(), postings.end(),
                               [](const NamePosting& a, const NamePosting& b) {
                                   return a.offset == b.offset && a.check == b.check;
                               }),
                   postings.end());
    // So many records that reading them one by one would cost more than
    // reading the file: the file is read instead.
    if (bounded && static_cast<int64_t>(postings.size()) * LookedUpRecordBytes > pass.engine.file.length)
        return false;
    return ReadIndexedRecords(pass.engine.file, ReaderOffset(pass.reader), postings, records);
}

// The records of the index's keys that the names want, in file order, each
// shown to be the reader's own; false when the index does not fit.
bool RecordsNamed(StatePass& pass, IndexKind kind, const std::vector<NameWanted>& wanted,
                  std::vector<NamePosting>& postings, IndexedRecords& records) {
    return RecordsLookedUp(pass, {{kind, wanted}}, postings, records, false);
}

// The records to the sink, at their postings' offsets.
bool PostRecords(StatePass& pass, const std::vector<NamePosting>& postings,
                 const IndexedRecords& records, MatchSink& sink) {
    for (size_t i = 0; i < records.size(); ++i) {
        Record r;
        r.data = reinterpret_cast<const uint8_t*>(records[i].data());
        r.length = static_cast<int>(records[i].size());
        if (!pass.Post(r, postings[i].offset, sink))
            return false;
    }
    return true;
}

}  // namespace

bool ForEachPlace(const StateRef& state, const std::string& directory, EngineState& engine,
                  MatchSink& sink) {
    StatePass pass(state, directory, engine);
    if (!pass.readable)
        return pass.NotFound(sink, pass.OpenError());
    Record r;
    while (ReadRecord(pass.reader, r))
        if (!pass.Post(r, ReaderOffset(pass.reader) - r.length, sink))
            return false;
    // Then each place again under each of its variant names.
    if (!pass.Variants(sink))
        return false;
    // A side file that is there but could not be read left its facts out.
    if (pass.side.openError != 0 && !pass.NotFound(sink, pass.side.openError))
        return false;
    return pass.damage == 0 || pass.NotFound(sink, pass.damage);
}

bool ForEachPosition(const StateRef& state, const std::string& directory, EngineState& engine,
                     const std::function<void(int county, const uint8_t* position)>& each) {
    StatePass pass(state, directory, engine);
    if (!pass.readable)
        return false;
    Record r;
    while (ReadRecord(pass.reader, r)) {
        const uint8_t* data = r.DataBytes();
        each(data[PlaceCountyAt], data + PlacePositionAt);
    }
    return true;
}

bool ForEachPlaceNamed(const StateRef& state, const std::string& directory, EngineState& engine,
                       const std::vector<NameWanted>& names, MatchSink& sink, bool& used,
                       IndexKind kind) {
    used = false;
    // The county table and the records named: no window of the places (a
    // state whose index does not fit is read whole by the caller's pass).
    StatePass pass(state, directory, engine, false);
    std::vector<NamePosting> postings;
    IndexedRecords records;
    if (!pass.readable || !RecordsNamed(pass, kind, names, postings, records))
        return true;
    used = true;
    if (!PostRecords(pass, postings, records, sink) || !pass.Variants(sink))
        return false;
    // A file cut short says so by its index as by its records.
    return pass.damage == 0 || pass.NotFound(sink, pass.damage);
}

bool ForEachPlaceLookedUp(const StateRef& state, const std::string& directory, EngineState& engine,
                          const std::vector<IndexLookup>& lookups, MatchSink& sink, bool& used) {
    used = false;
    // A state without its indexes is not read for them.
    const std::string path = (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(state);
    for (const IndexLookup& lookup : lookups)
        if (access(IndexPath(path, lookup.kind).c_str(), F_OK) != 0)
            return true;
    StatePass pass(state, directory, engine, false);
    std::vector<NamePosting> postings;
    IndexedRecords records;
    if (!pass.readable || !RecordsLookedUp(pass, lookups, postings, records, true))
        return true;
    used = true;
    if (!PostRecords(pass, postings, records, sink) || !pass.Variants(sink))
        return false;
    if (pass.side.openError != 0 && !pass.NotFound(sink, pass.side.openError))
        return false;
    return pass.damage == 0 || pass.NotFound(sink, pass.damage);
}

bool StateCells(const StateRef& state, const std::string& directory, EngineState& engine,
                std::vector<std::string>& cells, bool& readable) {
    StatePass pass(state, directory, engine);
    readable = pass.readable;
    NameIndex index;
    const bool fits =
        readable && OpenIndex(index, pass.path, IndexKind::Cells, pass.side.named) &&
        AllKeys(index, cells);
    pass.side.bytesRead += index.bytesRead;
    return fits;
}

bool StatePlaceLimits(const StateRef& state, const std::string& directory, EngineState& engine,
                      StateLimits& limits) {
    StatePass pass(state, directory, engine, false);
    limits = pass.limits;
    return pass.readable && pass.wholeHeader && pass.side.openError == 0;
}

bool ForEachPlaceNear(const StateRef& state, const std::string& directory, EngineState& engine,
                      std::string_view foldedKey, int limit, MatchSink& sink, bool& used) {
    return ForEachPlaceNamed(state, directory, engine, {{std::string(foldedKey), limit}}, sink, used);
}

}  // namespace ts
