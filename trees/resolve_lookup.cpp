// One state's lookup: the pass over its records (PassSink), which finds
// each reading's towns exactly, by a variant of the name, by sound and as a
// near miss, with the counties and centres it names; and the steps that run
// the pass over the records the state's indexes name, or over its whole file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/states.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "names/near_miss_rule.h"
#include "names/phonetic.h"
#include "names/soundex.h"
#include "records/state_file_format.h"
#include "search/every_place.h"
#include "search/side_files.h"
#include "trees/resolve_parts.h"

namespace ts {
namespace resolving {

namespace {

// The towns of a name kept from outside the county written.
constexpr size_t ElsewhereKept = 32;

// One state file's pass: every record looked at once for all the places
// that may lie in the state. Exact names are looked up as the records come;
// the records are kept (their names, counties, positions and ids) so that
// the sounds-like and near-miss steps, wanted only for places that nothing
// else found, are taken after the pass without reading the file again.
struct PassSink : MatchSink {
    int state = 0;
    const std::vector<Wanted>& wanted;
    const std::vector<int>& here;  // the readings looked for: found[i] is here[i]'s
    SoundsLikeCodes codes;
    std::vector<Found> found;
    FlatTable exact, sounds;
    uint64_t exactShapes[256] = {};   // bit n of byte b: a key of length n begins with b
    std::string folded;
    std::vector<uint64_t> recordCodes;
    int64_t ordinal = 0;
    bool missing = false;
    int systemError = 0;  // the file is there but could not be opened

    struct Kept {
        int64_t offset = -1;  // the record's in its file: its facts are looked up by it
        uint32_t name = 0;    // offset into names
        uint8_t length = 0, countyLength = 0, recordLength = 0;
        uint8_t position[PositionBytes] = {};
        const char* county = nullptr;
    };
    std::string names;
    std::vector<Kept> kept;
    // The state's file and side files, opened again after the pass for the
    // ids and classes of what the later steps find.
    bool sourced = false;  // the pass's records came with their sources
    SideFiles side;
    bool sideOpen = false;
    UniqueFd stateFile;
    std::string stateFilePath;
    const std::vector<std::string>* countyTable = nullptr;
    uint8_t recordBytes[256] = {};
    RecordSource keptSource{};

    // fileBytes: how many bytes of records the sink is to be handed.
    PassSink(int s, const std::vector<Wanted>& w, const std::vector<int>& h, int64_t fileBytes,
             SoundsLikeCodes c)
        : state(s), wanted(w), here(h), codes(c), found(h.size()), exact(h.size()),
          sounds(h.size() * 4) {
        for (size_t i = 0; i < here.size(); ++i) {
            const Wanted& p = wanted[here[i]];
            if (!p.searched)
                continue;
            exact.Add(p.hash, static_cast<int>(i));
            exactShapes[static_cast<unsigned char>(p.tight[0])] |= uint64_t{1} << std::min<size_t>(p.tight.size(), 63);
        }
        names.reserve(static_cast<size_t>(fileBytes));
        kept.reserve(static_cast<size_t>(fileBytes / 12));
    }

    // A reading's candidate from a step; with a county written, towns of
    // other counties are kept aside for when the county holds none.
    void Offer(size_t i, Step step, const MatchRecord& r, int distance, int64_t at) {
        const Wanted& p = wanted[here[i]];
        Found& f = found[i];
        if (!p.countyKey.empty() && CountyKeyOf(r.County) != p.countyKey) {
            // Each record comes once under its official name: no twins to
            // look for, and past a few the answer is ambiguous whatever more.
            // Its id is looked up only if it may become the answer.
            if (step == ExactStep && f.elsewhere.size() < ElsewhereKept)
                f.elsewhere.push_back(FactsLater(r, 0, at));
            return;
        }
        if (f.Before(step))
            return;
        for (int s = step + 1; s < StepCount; ++s) f.step[s].clear();
        // A sounds-like match is ranked by how near its name is.
        if (distance < 0)
            distance = EditDistance(folded, p.key, 64);
        AddUnlessThere(f.step[step], r, distance, at);
    }

    // The comparison keys of the state's counties, made once each.
    std::unordered_map<const char*, std::string> countyKeys;
    const std::string& CountyKeyOf(std::string_view county) {
        const auto it = countyKeys.find(county.data());
        if (it != countyKeys.end())
            return it->second;
        return countyKeys.emplace(county.data(), CountyKey(county)).first->second;
    }

    void AddUnlessThere(std::vector<Candidate>& list, const MatchRecord& r, int distance,
                        int64_t at) {
        for (const Candidate& c : list)
            if (SamePlace(View(c.match), r))
                return;
        list.push_back(factsLater ? FactsLater(r, distance, at) : Candidate{Keep(r), distance, state, at});
    }

    // Whether the ids and classes of the candidates are looked up once the
    // steps are done (a pass over records looked up, which may be taken
    // again), rather than as they come.
    bool factsLater = false;

    // A candidate kept without its id and class, and where its record stands.
    Candidate FactsLater(const MatchRecord& r, int distance, int64_t at) const {
        MatchRecord bare = r;
        bare.Source = nullptr;
        Candidate c{Keep(bare), distance, state, at};
        if (r.Source) {
            c.sourceAt = r.Source->offset;
            c.sourceLength = r.Source->length;
        }
        return c;
    }

    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place) {
            missing = true;
            systemError = r.SystemError;
            return true;
        }
        if (!r.MatchedName.empty()) {
            MatchVariant(r);
            return true;
        }
        ++ordinal;
        if (!streaming)
            KeepRecord(r);
        else if (areas)
            areas->Add(r.County.data(), r.Position);
        ComparisonFormInto(folded, r.Name);
        const std::string& key = TightOf(folded);
        const auto first = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
        if (exactShapes[first] >> std::min<size_t>(key.size(), 63) & 1)
            for (int e = exact.Find(KeyHash(key)); e >= 0; e = exact.next[e]) {
                const int i = exact.value[e];
                if (wanted[here[i]].tight == key)
                    Offer(i, ExactStep, r, 0, ordinal);
            }
        if (!guessing.empty()) {
            MatchRecord m = r;
            SoundsOfRecord(m, static_cast<size_t>(ordinal) - 1, initialWanted);
            NearMissesOf(m, static_cast<size_t>(ordinal) - 1, guessByLength);
        }
        return true;
    }

    // A pass over every record that keeps none: the readings that lookups
    // have shown no record of the state names exactly or by a former name
    // are guessed at as the records come, by sound and as near misses (a
    // near miss of a reading later found by sound gives way to it, as when
    // the steps come one after the other).
    bool streaming = false;
    AreaTotals* areas = nullptr;  // the centres summed as the records come, when wanted
    std::vector<int> guessing;
    bool initialWanted[256] = {};
    std::vector<int> guessByLength[PlaceNameWidth + 3];

    void StartGuessing(const std::vector<int>& readings) {
        guessing = readings;
        for (const int i : readings) {
            const Wanted& p = wanted[here[i]];
            for (uint64_t code : p.sounds) sounds.Add(code, i);
            initialWanted[static_cast<unsigned char>(p.key[0])] = true;
            guessByLength[std::min<size_t>(p.key.size(), PlaceNameWidth + 2)].push_back(i);
        }
    }

    // A folded name without its blanks, hyphens and periods ("MC LEAN" is
    // MCLEAN): the name itself when it has none.
    std::string tightened;
    const std::string& TightOf(const std::string& name) {
        if (name.find_first_of(" -.") == std::string::npos)
            return name;
        TightInto(tightened, name);
        return tightened;
    }

    void KeepRecord(const MatchRecord& r) {
        Kept k;
        k.name = static_cast<uint32_t>(names.size());
        k.length = static_cast<uint8_t>(std::min<size_t>(r.Name.size(), 255));
        k.countyLength = static_cast<uint8_t>(std::min<size_t>(r.County.size(), 255));
        k.county = r.County.data();
        names.append(r.Name.data(), k.length);
        if (r.Source && r.Source->length > 0 && r.Source->length < 256) {
            sourced = true;
            k.offset = r.Source->offset;
            k.recordLength = static_cast<uint8_t>(r.Source->length);
        }
        std::memcpy(k.position, r.Position, PositionBytes);
        kept.push_back(k);
    }

    // A kept record as the record it was, its facts left to Keep.
    void ViewKept(size_t n, MatchRecord& r) const {
        const Kept& k = kept[n];
        r.Name = std::string_view(names).substr(k.name, k.length);
        r.County = std::string_view(k.county, k.countyLength);
        r.Position = k.position;
        r.Source = nullptr;
    }

    // A kept record about to be offered: its bytes read again, so that its
    // id and class are looked up as the pass's own records' are.
    void WithSource(size_t n, MatchRecord& r) {
        if (streaming)
            return;  // the pass's record comes with its source
        const Kept& k = kept[n];
        if (!sourced || k.offset < 0 || !OpenSide() ||
            pread(stateFile.Get(), recordBytes, k.recordLength, k.offset) != k.recordLength)
            return;
        keptSource = RecordSource{&side, k.offset, recordBytes, k.recordLength};
        r.Source = &keptSource;
    }

    bool OpenSide() {
        if (sideOpen)
            return stateFile.Valid();
        sideOpen = true;
        stateFile.Reset(open(stateFilePath.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        uint8_t header[HeaderSize] = {};
        if (!stateFile.Valid() || !countyTable || fstat(stateFile.Get(), &st) != 0 ||
            pread(stateFile.Get(), header, HeaderSize, 0) != HeaderSize) {
            stateFile.Reset(-1);
            return false;
        }
        OpenSideFiles(side, stateFilePath, stateFile.Get(), st.st_size, header, *countyTable);
        side.factsWanted = false;
        side.factsOnKeep = true;
        return true;
    }

    // A place under one of its variant names, which come after every
    // place: looked up as the exact names are.
    void MatchVariant(const MatchRecord& r) {
        ++ordinal;
        ComparisonFormInto(folded, r.MatchedName);
        const std::string& key = TightOf(folded);
        for (int e = exact.Find(KeyHash(key)); e >= 0; e = exact.next[e]) {
            const int i = exact.value[e];
            if (wanted[here[i]].tight == key)
                Offer(i, VariantStep, r, 0, ordinal);
        }
    }

    // The counties and the state named, then the sounds-like step and the
    // near misses for the readings the steps before have not found in the
    // state, over its kept records: a tree whose places are all written
    // right costs no more than the exact step. The readings each later
    // step looks for are noted for the passes that look records up.
    void LaterSteps(const StateRef& ref) {
        // A place one reading of which was found exactly needs no guesses.
        for (size_t i = 0; i < here.size(); ++i)
            if (found[i].Before(SoundexStep) || !found[i].elsewhere.empty())
                settled.insert(wanted[here[i]].place);
        CountiesHere();
        if (areasFromKept)
            Areas();
        unfoundSounds = Unfounds(SoundexStep);
        SoundsLike(ref);
        unfoundNear = Unfounds(FuzzyStep);
        NearMisses(ref);
        ElsewhereFacts();
        if (factsLater)
            for (Found& f : found)
                for (std::vector<Candidate>& list : f.step)
                    for (Candidate& c : list) FactsOfCandidate(c);
    }

    // The ids and classes of the towns found outside the county written,
    // for the places of which no town was found exactly or by a former name
    // here: only theirs may be answered with them.
    void ElsewhereFacts() {
        std::unordered_set<int> townsHere;
        for (size_t i = 0; i < here.size(); ++i)
            if (!wanted[here[i]].townAfterAreas &&
                (!found[i].step[ExactStep].empty() || !found[i].step[VariantStep].empty()))
                townsHere.insert(wanted[here[i]].place);
        for (size_t i = 0; i < here.size(); ++i)
            if (!townsHere.count(wanted[here[i]].place))
                for (Candidate& c : found[i].elsewhere) FactsOfCandidate(c);
    }

    void FactsOfCandidate(Candidate& c) {
        if (c.sourceAt < 0 || c.sourceLength <= 0 || c.sourceLength >= 256 || !OpenSide() ||
            pread(stateFile.Get(), recordBytes, c.sourceLength, c.sourceAt) != c.sourceLength)
            return;
        const RecordSource source{&side, c.sourceAt, recordBytes, c.sourceLength};
        FactsOf(source, c.match.FeatureId, c.match.FeatureClass);
        c.sourceAt = -1;
    }

    // Which readings' counties the state has, by its county table.
    void CountiesHere() {
        if (!countyTable || countyTable->empty())
            return;
        std::unordered_set<std::string> keys;
        for (const std::string& c : *countyTable) keys.insert(CountyKeyOf(c));
        for (size_t i = 0; i < here.size(); ++i) {
            const Wanted& p = wanted[here[i]];
            found[i].countyHere = !p.countyKey.empty() && keys.count(p.countyKey) != 0;
            found[i].areaHere = !p.areaKey.empty() && keys.count(p.areaKey) != 0;
        }
    }

    // Whether the sink is handed every record of the state, whose centres
    // it then takes over its kept records.
    bool areasFromKept = true;
    std::vector<int> unfoundSounds, unfoundNear;

    // The centres of the counties and of the state the readings name, and
    // of the counties written beside towns found outside them, summed over
    // the kept records only where some reading needs them.
    void Areas() {
        AreaTotals totals;
        const std::vector<unsigned> wants(here.size(), WantsAreas | WantsWritten | WantsTownCounty);
        if (!totals.Ready(wanted, here, found, wants, countyTable))
            return;
        for (const Kept& k : kept) totals.Add(k.county, k.position);
        totals.Into(wanted, here, found, wants, state);
    }

    std::vector<int> Unfounds(Step step) const {
        std::vector<int> out;
        for (size_t i = 0; i < here.size(); ++i)
            if (Unfound(i, step))
                out.push_back(static_cast<int>(i));
        return out;
    }

    std::unordered_set<int> settled;  // places found exactly in the state

    bool Unfound(size_t i, Step step) const {
        return wanted[here[i]].searched && !wanted[here[i]].noGuesses && !found[i].Before(step) && found[i].elsewhere.empty() &&
               !settled.count(wanted[here[i]].place);
    }

    void SoundsLike(const StateRef& ref) {
        bool initial[256] = {};
        bool any = false;
        for (size_t i = 0; i < here.size(); ++i)
            if (Unfound(i, SoundexStep)) {
                for (uint64_t code : wanted[here[i]].sounds) sounds.Add(code, static_cast<int>(i));
                initial[static_cast<unsigned char>(wanted[here[i]].key[0])] = true;
                any = true;
            }
        if (!any)
            return;
        EachKept(ref, [&](MatchRecord& r, size_t n) { SoundsOfRecord(r, n, initial); });
    }

    // Each kept record in turn, its comparison form in folded.
    template <class Of>
    void EachKept(const StateRef& ref, const Of& of) {
        MatchRecord r;
        r.Kind = MatchKind::Place;
        r.State = &ref;
        for (size_t n = 0; n < kept.size(); ++n) {
            ViewKept(n, r);
            ComparisonFormInto(folded, r.Name);
            of(r, n);
        }
    }

    // The sounds-like offers of the nth record, its comparison form in
    // folded, for the readings whose initials are marked.
    void SoundsOfRecord(MatchRecord& r, size_t n, const bool* initial) {
        // Daitch-Mokotoff codes any first letter: every name is looked at.
        const bool anyInitial = codes == SoundsLikeCodes::DaitchMokotoff;
        const int first = folded.empty() ? '0' : UpperAz(static_cast<unsigned char>(folded[0]));
        if (!anyInitial && !initial[first])
            return;
        SoundCodesInto(recordCodes, folded, codes);
        for (uint64_t code : recordCodes)
            for (int e = sounds.Find(code); e >= 0; e = sounds.next[e]) {
                WithSource(n, r);
                Offer(sounds.value[e], SoundexStep, r, -1, static_cast<int64_t>(n) + 1);
                if (!streaming)
                    r.Source = nullptr;
            }
    }

    // The near misses of the readings nothing else has found in the state,
    // over its kept records.
    void NearMisses(const StateRef& ref) {
        std::vector<int> byLength[PlaceNameWidth + 3];
        bool any = false;
        for (size_t i = 0; i < here.size(); ++i)
            if (Unfound(i, FuzzyStep)) {
                byLength[std::min<size_t>(wanted[here[i]].key.size(), PlaceNameWidth + 2)]
                    .push_back(static_cast<int>(i));
                any = true;
            }
        if (!any)
            return;
        EachKept(ref, [&](MatchRecord& r, size_t n) { NearMissesOf(r, n, byLength); });
    }

    void NearMissesOf(MatchRecord& r, size_t n, const std::vector<int>* byLength) {
        const int length = static_cast<int>(folded.size());
        uint64_t mask = 0;
        bool masked = false;
        for (int len = std::max(0, length - 2); len <= std::min(length + 2, PlaceNameWidth + 2); ++len)
            for (int i : byLength[len]) {
                const Wanted& p = wanted[here[i]];
                if (std::abs(len - length) > p.limit || found[i].Before(FuzzyStep))
                    continue;
                if (!masked) {
                    mask = LetterMask(folded);
                    masked = true;
                }
                // Each edit changes at most two letters of the set.
                if (std::popcount(mask ^ p.letters) > 2 * p.limit)
                    continue;
                const int d = EditDistance(folded, p.key, p.limit);
                if (d > p.limit)
                    continue;
                WithSource(n, r);
                Offer(static_cast<size_t>(i), FuzzyStep, r, d, static_cast<int64_t>(n) + 1);
                if (!streaming)
                    r.Source = nullptr;
            }
    }
};

std::string StateFilePath(const std::string& directory, int state) {
    const StateRef ref{StateAbbreviations[state], StateNames[state]};
    return (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(ref);
}

}  // namespace

int64_t StateFileSize(const std::string& directory, int state) {
    struct stat st {};
    return stat(StateFilePath(directory, state).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size)
                                                                   : 0;
}

namespace {

// What a state's pass hands on to its task.
void TakeFound(Task& task, PassSink& sink) {
    task.found = std::move(sink.found);
    task.missing = sink.missing;
    task.systemError = sink.systemError;
}

// The index keys of the sound codes of the readings the steps before have
// not found, one lookup for each scheme compared; and the names that begin
// with a blank, whose codes the index gives without their trimming.
void AddCodeLookups(std::vector<IndexLookup>& lookups, const std::vector<Wanted>& wanted,
                    const PassSink& sink, SoundsLikeCodes codes) {
    const bool classic = codes == SoundsLikeCodes::ClassicAndNara || codes == SoundsLikeCodes::Classic;
    const bool nara = codes == SoundsLikeCodes::ClassicAndNara || codes == SoundsLikeCodes::Nara;
    IndexLookup byClassic{IndexKind::Classic, {}}, byNara{IndexKind::Nara, {}},
        byDm{IndexKind::DaitchMokotoff, {}};
    for (const int i : sink.unfoundSounds) {
        const std::string& key = wanted[sink.here[i]].key;
        if (classic)
            byClassic.names.push_back({"F" + Soundex(key)});
        if (nara)
            byNara.names.push_back({NaraSoundex(key)});
        if (codes == SoundsLikeCodes::DaitchMokotoff)
            for (const std::string& c : DaitchMokotoff(key)) byDm.names.push_back({c});
    }
    for (IndexLookup* l : {&byClassic, &byNara, &byDm})
        if (!l->names.empty())
            lookups.push_back(std::move(*l));
    lookups.push_back({IndexKind::Names, {{" ", 0, NameWanted::Match::Beginning}}});
}

// The index keys near the names of the readings no step before has found.
void AddNearLookups(std::vector<IndexLookup>& lookups, const std::vector<Wanted>& wanted,
                    const PassSink& sink) {
    IndexLookup near{IndexKind::Names, {}};
    for (const int i : sink.unfoundNear) {
        const Wanted& p = wanted[sink.here[i]];
        // Names are compared trimmed: one that ends in blanks is as near.
        if (p.limit > 0)
            near.names.push_back({p.key, p.limit, NameWanted::Match::NearTrimmed});
        else
            near.names.push_back({p.key});
    }
    lookups.push_back(std::move(near));
}

// A state's steps over every record of its file as it comes, keeping none
// but the candidates, the readings of guesses guessed at on the way: for a
// state whose codes or near names name too many records to look up.
void StreamingSteps(Task& task, const std::vector<Wanted>& wanted, const std::string& directory,
                    EngineState& engine, SoundsLikeCodes codes, const std::vector<int>& guesses,
                    const std::vector<Found>& exactFound) {
    const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
    PassSink sink(task.state, wanted, task.here, 0, codes);
    sink.areasFromKept = false;
    sink.streaming = true;
    sink.StartGuessing(guesses);
    sink.stateFilePath = StateFilePath(directory, task.state);
    sink.countyTable = &engine.CountyTable;
    // The centres the readings may want, summed on the way (the towns found
    // outside the county written are those the lookups found).
    AreaTotals totals;
    const std::vector<unsigned> wants(task.here.size(), WantsAreas | WantsWritten | WantsTownCounty);
    struct First : MatchSink {
        PassSink& sink;
        AreaTotals& totals;
        const std::vector<Wanted>& wanted;
        const std::vector<Found>& found;
        const std::vector<unsigned>& wants;
        bool ready = false;
        First(PassSink& s, AreaTotals& t, const std::vector<Wanted>& w, const std::vector<Found>& f,
              const std::vector<unsigned>& ws)
            : sink(s), totals(t), wanted(w), found(f), wants(ws) {}
        bool Matched(const MatchRecord& r) override {
            if (!ready && r.Kind == MatchKind::Place) {
                ready = true;
                if (totals.Ready(wanted, sink.here, found, wants, sink.countyTable))
                    sink.areas = &totals;
            }
            return sink.Matched(r);
        }
    } first(sink, totals, wanted, exactFound, wants);
    ForEachPlace(ref, directory, engine, first);
    sink.LaterSteps(ref);
    if (sink.areas)
        totals.Into(wanted, task.here, sink.found, wants, task.state);
    TakeFound(task, sink);
}

// What the codes' and near names' lookups of one town unfound by its
// spellings cost, in bytes read, about.
constexpr int64_t GuessLookupBytes = 131072;

}  // namespace

// A state's steps taken over the records its indexes name: the exact names
// (however their blanks, hyphens and periods are written), then the codes
// of the readings the exact and variant steps have not found, then the
// names near those of the readings no step has found, each round handing
// the sink every record looked up so far. False, with the task as it was,
// when an index does not fit, or when the towns its spellings leave
// unfound are so many that reading the file costs less: the state is then
// read whole.
bool IndexedSteps(Task& task, const std::vector<Wanted>& wanted, const std::string& directory,
                  EngineState& engine, SoundsLikeCodes codes) {
    const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
    std::vector<IndexLookup> lookups(1);
    for (const int r : task.here)
        if (wanted[r].searched)
            lookups[0].names.push_back({wanted[r].tight, 0, NameWanted::Match::Spelled});
    std::vector<int> guesses;  // the readings the exact and variant steps leave
    std::vector<Found> exactFound;  // the towns those steps found outside the county written
    for (int round = 0;; ++round) {
        PassSink sink(task.state, wanted, task.here, 0, codes);
        sink.areasFromKept = false;
        sink.factsLater = true;
        sink.stateFilePath = StateFilePath(directory, task.state);
        sink.countyTable = &engine.CountyTable;
        bool used = false;
        ForEachPlaceLookedUp(ref, directory, engine, lookups, sink, used);
        if (!used && round > 0) {
            StreamingSteps(task, wanted, directory, engine, codes, guesses, exactFound);
            return true;
        }
        if (!used)
            return false;
        sink.LaterSteps(ref);
        // Towns unfound by their spellings cost their codes' and near
        // names' lookups: when those come to more than the file, it is read.
        if (round == 0 && static_cast<int64_t>(sink.unfoundSounds.size()) * GuessLookupBytes >=
                              StateFileSize(directory, task.state))
            return false;
        if (round == 0) {
            guesses = sink.unfoundSounds;
            // Only which readings were found outside the county written.
            exactFound.resize(sink.found.size());
            for (size_t i = 0; i < sink.found.size(); ++i)
                exactFound[i].elsewhere = sink.found[i].elsewhere;
        }
        const std::vector<int>& more = round == 0 ? sink.unfoundSounds : sink.unfoundNear;
        if (round == 2 || more.empty()) {
            TakeFound(task, sink);
            task.indexed = true;
            return true;
        }
        if (round == 0)
            AddCodeLookups(lookups, wanted, sink, codes);
        else
            AddNearLookups(lookups, wanted, sink);
    }
}

// A state's steps taken over every record of its file, read once.
void WholeFileSteps(Task& task, const std::vector<Wanted>& wanted, const std::string& directory,
                    EngineState& engine, SoundsLikeCodes codes) {
    const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
    PassSink sink(task.state, wanted, task.here, StateFileSize(directory, task.state), codes);
    sink.stateFilePath = StateFilePath(directory, task.state);
    sink.countyTable = &engine.CountyTable;
    ForEachPlace(ref, directory, engine, sink);
    sink.LaterSteps(ref);
    TakeFound(task, sink);
}

// The centres a state's readings want, from one read of its file: for the
// states whose places were looked up.
void AreaSteps(Task& task, const std::vector<Wanted>& wanted, const std::vector<unsigned>& wants,
               const std::string& directory, EngineState& engine) {
    const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
    AreaTotals totals;
    bool ready = false, summing = false;
    ForEachPosition(ref, directory, engine, [&](int county, const uint8_t* position) {
        // The county table is the engine's once the first place comes.
        if (!ready) {
            ready = true;
            summing = totals.Ready(wanted, task.here, task.found, wants, &engine.CountyTable);
        }
        if (summing)
            totals.AddOfCounty(county, position);
    });
    if (summing)
        totals.Into(wanted, task.here, task.found, wants, task.state);
}

}  // namespace resolving
}  // namespace ts
