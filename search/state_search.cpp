#include "search/state_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "records/group_index.h"
#include "common/unique_fd.h"
#include "search/name_index.h"
#include "search/name_match.h"
#include "search/partial_index.h"
#include "search/partial_scan.h"
#include "search/search_type_info.h"
#include "search/side_files.h"

namespace ts {

namespace {

// Moves the reader forward to the group of names beginning with the initial
// byte when the index beside the file shows it; false when there is no index
// made for this file, so that the reader reads every record up to the group.
// Defined below.
bool JumpToInitialGroup(int initial, const std::string& path, RecordReader& reader);

struct Searcher {
    const SearchQuery& q;
    const StateRef& state;
    EngineState& engine;
    MatchSink& sink;
    const std::string& path;
    RecordReader reader;
    // The folded form of the name being compared: kept so that folding
    // allocates nothing per record.
    std::string folded;

    const std::string& CountyName(int number) const {
        static const std::string none;
        if (number < 1 || number >= static_cast<int>(engine.CountyTable.size()))
            return none;
        return engine.CountyTable[number];
    }

    // False once the sink has stopped the search.
    bool goOn = true;
    // What the side files beside the state file add to its places.
    SideFiles side{};

    void Post(const MatchRecord& m) {
        if (!sink.Matched(m)) {
            goOn = false;
            reader.stopped = true;
        }
    }

    void RecordPlace(const Record& r) { RecordPlaceAt(r, ReaderOffset(reader) - r.length); }

    void RecordPlaceAt(const Record& r, int64_t offset) {
        const uint8_t* data = r.DataBytes();
        // Position bytes out of range: a damaged record, shown by no search.
        if (!PositionInRange(data + PlacePositionAt))
            return;
        MatchRecord m;
        m.Kind = MatchKind::Place;
        m.State = &state;
        m.Name = std::string_view(reinterpret_cast<const char*>(r.data), r.NameLength());
        m.County = CountyName(data[PlaceCountyAt]);
        m.Position = data + PlacePositionAt;
        AddSideFacts(side, offset, r.data, r.length, m);
        // The chosen centre is already the first line of the run.
        if (q.SearchType == CitiesNear && q.HasCentrePlace && SamePlace(m, View(q.CentrePlace)))
            return;
        Post(m);
    }

    void RecordCounty(int index) {
        MatchRecord m;
        m.Kind = MatchKind::County;
        m.State = &state;
        m.County = engine.CountyTable[index];
        Post(m);
    }

    // Types 1 and 2: the group of each candidate initial in turn, from the
    // first record with that first byte to the first one past it.
    template <typename Matches>
    void InitialGroups(const std::vector<int>& initials, Matches matches) {
        Record r;
        bool have = false, more = true;
        for (int initial : initials) {
            if (!have || FirstByte(r.data, r.NameLength()) < initial) {
                // Without a usable index every record before the group is
                // read: in blocks that grow, not a window at a time.
                if (!JumpToInitialGroup(initial, path, reader) && reader.file)
                    reader.file->growBlocks = true;
                more = ReadRecord(reader, r);
                have = true;
            }
            while (more && FirstByte(r.data, r.NameLength()) < initial)
                more = ReadRecord(reader, r);
            while (more && FirstByte(r.data, r.NameLength()) == initial) {
                if (matches(r))
                    RecordPlace(r);
                more = ReadRecord(reader, r);
            }
            if (!more)
                return;
        }
    }

    template <typename Matches>
    void EveryPlace(Matches matches) {
        Record r;
        while (ReadRecord(reader, r))
            if (matches(r))
                RecordPlace(r);
    }

    bool PlaceMatches(const Record& r) {
        return NameMatchesInto(q, r.data, r.NameLength(), folded);
    }

    // Where the partial scan stands: which bytes of the reader's window are
    // name bytes, made again when the window changes.
    struct KeyScan {
        bool shortForms = false;
        uint64_t mask[WindowSize / 64] = {};
        const uint8_t* maskWindow = nullptr;
        int64_t maskBytesLeft = -1;
    };

    // Whether both keys are long enough for the scan by their first two bytes.
    bool KeysScanByBytes() const {
        return q.SearchKey.size() >= 2 && (q.FoldedKey.empty() || q.FoldedKey.size() >= 2);
    }

    KeyScan StartKeyScan() const {
        const std::string& key = q.SearchKey;
        const std::string& fk = q.FoldedKey;
        KeyScan s;
        s.shortForms = KeyMeetsLongForms(fk.empty() ? key : fk) || KeyMeetsLongForms(key);
        return s;
    }

    // The places holding the key among the records from the reader's place
    // up to the first that begins at or after end; false when the reading
    // ended. The key, the folded key and the bytes where only a folded name
    // can match are looked for in the window as a whole, so the records
    // between two such places are passed over without a look at their
    // names; the outcome is that of comparing every name.
    bool PlacesHoldingKeyUntil(KeyScan& s, int64_t end) {
        Record r;
        while (ReaderOffset(reader) < end) {
            if (reader.loaded && reader.window) {
                if (reader.window != s.maskWindow || reader.bytesLeft != s.maskBytesLeft) {
                    NameBytes(reader, reader.scan, s.mask);
                    s.maskWindow = reader.window;
                    s.maskBytesLeft = reader.bytesLeft;
                }
                PassPlacesEndingBy(reader, FindPartialCandidate(reader.window, reader.scan,
                                                                reader.windowLength, q.SearchKey,
                                                                q.FoldedKey, s.shortForms, s.mask));
            }
            if (!ReadRecord(reader, r))
                return false;
            if (PlaceMatches(r))
                RecordPlace(r);
        }
        return true;
    }

    // Every place whose name holds the key, as is or folded: by the partial
    // index beside the file where it fits, or by reading every record.
    void EveryPlaceHoldingKey() {
        if (KeysScanByBytes() && PartialByIndex())
            return;
        if (reader.file && reader.file->length > SmallFile)
            reader.file->blockSize = LargeBlock;
        if (!KeysScanByBytes()) {
            EveryPlace([&](const Record& r) { return PlaceMatches(r); });
            return;
        }
        KeyScan s = StartKeyScan();
        PlacesHoldingKeyUntil(s, INT64_MAX);
    }

    // The blocks the partial index names for the keys, each shown by the
    // file's bytes to begin at one of the reader's own records, read and
    // compared as the whole file would be; false, with nothing posted, when
    // the index does not fit or leaves more than a quarter of the file to
    // read (the blocks are read twice: for their checks, then for the scan).
    bool PartialByIndex() {
        if (!reader.file)
            return false;
        PartialIndex index;
        std::vector<BlockSpan> spans;
        const int64_t firstPlace = ReaderOffset(reader);
        const bool fits =
            OpenPartialIndex(index, path, side.named, firstPlace) &&
            PartialCandidates(index, q.SearchKey, q.FoldedKey, spans);
        side.bytesRead += index.bytesRead;
        int64_t covered = 0;
        for (const BlockSpan& span : spans) covered += span.end - span.begin;
        if (!fits || 4 * covered > reader.file->length - firstPlace ||
            !CandidatesMatchRecords(index, *reader.file))
            return false;
        for (const BlockSpan& span : spans)
            if (!BeginsPlaceRecord(*reader.file, firstPlace, span.begin))
                return false;
        if (reader.file->length > SmallFile)
            reader.file->blockSize = BlockBytes + WindowSize;
        KeyScan s = StartKeyScan();
        for (const BlockSpan& span : spans) {
            if (span.begin > ReaderOffset(reader)) {
                SeekReader(reader, span.begin);
                s.maskWindow = nullptr;
            }
            if (!PlacesHoldingKeyUntil(s, span.end) || !goOn)
                break;
        }
        return true;
    }

    bool CountyMatches(const std::string& c) {
        return NameMatchesInto(q, reinterpret_cast<const uint8_t*>(c.data()),
                               static_cast<int>(c.size()), folded);
    }

    // The county table's group of each candidate initial.
    void CountyGroups(const std::vector<int>& initials) {
        const int count = static_cast<int>(engine.CountyTable.size()) - 1;
        int i = 1;
        auto first = [&](int k) {
            const std::string& n = engine.CountyTable[k];
            return n.empty() ? -1 : static_cast<unsigned char>(n[0]);
        };
        for (int initial : initials) {
            while (i <= count && first(i) < initial) ++i;
            for (; goOn && i <= count && first(i) == initial; ++i)
                if (CountyMatches(engine.CountyTable[i]))
                    RecordCounty(i);
        }
    }

    void EveryCounty() {
        for (size_t i = 1; goOn && i < engine.CountyTable.size(); ++i)
            if (CountyMatches(engine.CountyTable[i]))
                RecordCounty(static_cast<int>(i));
    }

    // Types 1 and 2 by an index beside the file: the records it names under
    // the keys, each shown by the file's bytes to be one of the reader's own
    // records with the bytes the index says, then compared as the groups
    // would compare it. False, with nothing posted, when the index does not
    // fit and the groups are read instead.
    bool ByIndex(IndexKind kind, const std::vector<std::string>& keys) {
        NameIndex index;
        if (!reader.file || !OpenIndex(index, path, kind, side.named))
            return false;
        std::vector<NamePosting> postings, one;
        bool fits = true;
        for (size_t k = 0; fits && k < keys.size(); ++k) {
            fits = LookUpName(index, keys[k], one);
            postings.insert(postings.end(), one.begin(), one.end());
        }
        side.bytesRead += index.bytesRead;
        if (!fits)
            return false;
        std::sort(postings.begin(), postings.end(),
                  [](const NamePosting& x, const NamePosting& y) { return x.offset < y.offset; });
        postings.erase(std::unique(postings.begin(), postings.end(),
                                   [](const NamePosting& x, const NamePosting& y) {
                                       return x.offset == y.offset && x.check == y.check;
                                   }),
                       postings.end());
        std::vector<std::string> records;
        if (!ReadIndexedRecords(*reader.file, ReaderOffset(reader), postings, records))
            return false;
        for (size_t i = 0; i < records.size() && goOn; ++i) {
            Record r;
            r.data = reinterpret_cast<const uint8_t*>(records[i].data());
            r.length = static_cast<int>(records[i].size());
            if (PlaceNameMatches(q, r.data, r.NameLength()))
                RecordPlaceAt(r, postings[i].offset);
        }
        return true;
    }

    bool ExactByIndex() { return !q.FoldedKey.empty() && ByIndex(IndexKind::Names, {q.FoldedKey}); }

    // The codes a sounds-like match shares with the key, as the index keys
    // them (see RecordKeys).
    bool SoundsByIndex() {
        std::vector<std::string> keys;
        IndexKind kind = IndexKind::Classic;
        if (q.Scheme == SoundexScheme::Classic) {
            if (q.KeySoundex.size() == 4)
                keys.push_back(std::string(1, 'B').append(q.KeySoundex));
            if (!q.FoldedKey.empty() && !q.FoldedCodes.empty())
                keys.push_back(std::string(1, 'F').append(q.FoldedCodes[0], 0, 4));
        } else {
            kind = q.Scheme == SoundexScheme::Nara ? IndexKind::Nara : IndexKind::DaitchMokotoff;
            if (!q.FoldedKey.empty())
                keys = q.FoldedCodes;
        }
        return ByIndex(kind, keys);
    }

    // CountyCities: the places of the county written as the key (the case of
    // its letters aside), where the table has one; else of every county
    // whose name matches (several may fold alike: "Caddo Parish" and
    // "Cáddo Parish", "Mount Uldor" and "Mount Uldor County").
    void PlacesOfCounty() {
        std::vector<bool> chosen(engine.CountyTable.size(), false);
        size_t exact = 0;
        bool any = false;
        for (size_t i = 1; i < engine.CountyTable.size(); ++i) {
            if (!CountyMatches(engine.CountyTable[i]))
                continue;
            chosen[i] = any = true;
            if (exact == 0 && UpperAz(engine.CountyTable[i]) == q.SearchKey)
                exact = i;
        }
        if (!any)
            return;
        if (exact != 0) {
            chosen.assign(chosen.size(), false);
            chosen[exact] = true;
        }
        EveryPlace([&](const Record& r) {
            const size_t county = r.DataBytes()[PlaceCountyAt];
            return county < chosen.size() && chosen[county];
        });
    }

    // What the search's row says it reads, and how.
    void Match() {
        const SearchTypeInfo& type = InfoOf(q.SearchType);
        if (type.Type == 0)
            return;
        const bool groups = ReadsGroupsUnder(type, q.Scheme);
        auto byName = [&](const Record& r) { return PlaceMatches(r); };
        switch (type.Subject) {
            case SearchSubject::PlaceNames:
                if (type.Rule == NameRule::Partial)
                    EveryPlaceHoldingKey();
                else if ((type.UsesNameIndex && ExactByIndex()) ||
                         (type.UsesCodeIndex && SoundsByIndex()))
                    break;
                else if (!groups)
                    EveryPlace(byName);
                else
                    InitialGroups(CandidateInitials(q), byName);
                break;
            case SearchSubject::CountyNames:
                if (type.MatchesPlaces)
                    PlacesOfCounty();
                else if (groups)
                    CountyGroups(CandidateInitials(q));
                else
                    EveryCounty();
                break;
            case SearchSubject::Positions:
                EveryPlace([&](const Record& r) {
                    return WithinRadius(r.DataBytes() + PlacePositionAt, q.Center, q.Box,
                                        q.RadiusSquared);
                });
                break;
        }
    }
};

// An exact or Soundex search goes on at its initial's group when the index
// beside the file was made for a file of its size and the file's bytes show
// the jump is the reader's own record boundary with a smaller initial before
// it; otherwise the reader reads on from where it stands, as without an index.
// The reader only ever moves forward, so a later call for a higher initial is
// safe too.
bool JumpToInitialGroup(int initial, const std::string& path, RecordReader& reader) {
    GroupEntry e;
    if (!reader.loaded || reader.ended || reader.mode != ReaderMode::Place ||
        !ReadGroupEntry(GroupIndexPath(path), reader.file->length, initial, e))
        return false;
    if (e.start > ReaderOffset(reader))
        JumpToGroupStart(reader, initial, e);
    return true;
}

}  // namespace

namespace {

void AimAt(SearchQuery& q, std::string coordinateText, int radius) {
    q.SearchType = CitiesNear;
    q.CoordinateText = std::move(coordinateText);
    q.SearchRadius = radius;
    q.RadiusSquared = radius * radius;
    SetSearchCenter(q.CoordinateText, radius, q.Center, q.Box);
}

}  // namespace

void AimAtCoordinates(SearchQuery& q, std::string_view latitude, std::string_view longitude,
                      int radius) {
    // A latitude south of the equator comes with its S.
    const bool south = !latitude.empty() && latitude.back() == 'S';
    AimAt(q, std::string(latitude) + (south ? " " : "N ") + std::string(longitude) + "W", radius);
    q.HasCentrePlace = false;
}

void AimAtPlace(SearchQuery& q, const StoredMatch& place, int radius) {
    AimAt(q, FormatCoordinates(place.Position), radius);
    q.HasCentrePlace = true;
    q.CentrePlace = place;
}

bool MatchSink::Missing(const StateRef& state, int systemError) {
    MatchRecord m;
    m.Kind = MatchKind::StateNotFound;
    m.State = &state;
    m.SystemError = systemError;
    return Matched(m);
}

bool ReadsEveryRecord(const SearchQuery& q) {
    return RunsInParallelUnder(InfoOf(q.SearchType), q.Scheme);
}

namespace {

// What one look at a state file came to.
enum class StateLook { GoOn, Stop, Replaced };

// Searches the state file at path once; Replaced, before any answer, when
// its side files name another state file while a build may be replacing
// them and lookAgain allows a new look.
StateLook SearchStateOnce(const SearchQuery& q, const StateRef& state, const std::string& path,
                          EngineState& engine, MatchSink& sink, bool lookAgain) {
    FileSource& f = engine.file;
    auto notFound = [&](int error = 0) {
        return sink.Missing(state, error) ? StateLook::GoOn : StateLook::Stop;
    };
    if (!OpenSource(f, path))
        return notFound(f.openError);
    OpenForScope open{f};
    struct Measured {
        EngineState& e;
        ~Measured() {
            e.bytesRead += e.file.bytesFetched;
            e.file.bytesFetched = 0;
        }
    } measured{engine};

    const StateHeader header = ReadStateHeader(f);
    // A file without its first word is said to be no state file; a count
    // of 0 marks a file without data.
    if (header.BytesRead < 2 || header.CountyCount == 0)
        return notFound(header.BytesRead < 2 ? NotAStateFile : 0);
    const SearchTypeInfo& type = InfoOf(q.SearchType);
    if (type.Subject == SearchSubject::Positions && !BoxOverlaps(q.Box, header.Limits))
        return StateLook::GoOn;
    // A negative count, or fewer names than the count, is a damaged file.
    if (!header.HasCounties())
        return notFound(NotAStateFile);
    // Searches that read the whole file take it in large blocks; the others
    // stop early and read window by window, and so does the partial search
    // of places until it knows whether its index spares it the whole file.
    // A small file is read whole at once: a system call costs more than its bytes.
    const bool byPartialIndex =
        type.Subject == SearchSubject::PlaceNames && type.Rule == NameRule::Partial;
    f.blockSize =
        (ReadsEveryRecord(q) || type.ReadsWholeFile) && !byPartialIndex ? LargeBlock : WindowSize;
    if (f.length <= SmallFile)
        f.blockSize = std::max<int64_t>(f.length, WindowSize);
    Searcher s{q, state, engine, sink, path, {}, {}};
    StartReader(s.reader, f);
    if (!ReadCountyTable(s.reader, header.CountyCount, engine.CountyTable))
        return notFound(NotAStateFile);
    // A file cut short gives its records, and says it was not searched whole.
    const bool cut = !EndsWithWholeRecord(f, ReaderOffset(s.reader));
    const bool settled = OpenSideFiles(s.side, path, f.fd, f.length, header.Bytes, engine.CountyTable);
    engine.sideBytesRead += s.side.bytesRead;
    s.side.bytesRead = 0;
    if (!settled && lookAgain)
        return StateLook::Replaced;
    s.side.factsWanted = q.WantsFeatureFacts;
    s.Match();
    s.goOn = s.goOn && SearchVariants(q, state, s.side, f.fd, engine.CountyTable, sink);
    engine.sideBytesRead += s.side.bytesRead;
    engine.checkBytesRead += s.side.named.bytesRead;
    // A side file that is there but could not be read left its facts out.
    if (s.goOn && s.side.openError != 0)
        s.goOn = notFound(s.side.openError) == StateLook::GoOn;
    if (s.goOn && cut)
        s.goOn = notFound(CutStateFile) == StateLook::GoOn;
    return s.goOn ? StateLook::GoOn : StateLook::Stop;
}

}  // namespace

bool SearchStateFile(const SearchQuery& q, const StateRef& state, const std::string& directory,
                     EngineState& engine, MatchSink& sink) {
    const std::string path =
        (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(state);
    // A build renames a state's files one after the other: a look that finds
    // them of two builds looks again, until they are of one.
    for (int tries = 1;; ++tries) {
        const StateLook look = SearchStateOnce(q, state, path, engine, sink, tries < SettleTries);
        if (look != StateLook::Replaced)
            return look == StateLook::GoOn;
        usleep(SettleMicroseconds);
    }
}

}  // namespace ts
