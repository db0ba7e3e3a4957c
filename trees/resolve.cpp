#include "trees/resolve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "search/every_place.h"
#include "names/name_fold.h"
#include "names/near_miss_rule.h"
#include "search/offered_states.h"
#include "names/phonetic.h"
#include "search/side_files.h"
#include "names/soundex.h"
#include "records/state_file_format.h"
#include "output/finder_formats.h"
#include "trees/gedcom.h"
#include "trees/jurisdictions.h"
#include "trees/resolved_maps.h"

namespace ts {

namespace {

// The steps in the order they are tried; the first that finds any wins.
enum Step { ExactStep, VariantStep, SoundexStep, FuzzyStep, StepCount };

struct Candidate {
    StoredMatch match;
    int distance = 0;  // from the name looked for, for the order
    int state = 0;
    int64_t ordinal = 0;  // the record's place in its file
    // Where the record stands in its file, while its id and class are yet
    // to be looked up.
    int64_t sourceAt = -1;
    int sourceLength = 0;
};

// One reading of a distinct place being looked for.
struct Wanted {
    int place = 0;          // the distinct place it is a reading of
    PlaceText text;
    bool searched = false;  // a town is named: the files are read for it
    std::string key;        // the town's comparison form
    std::string tight;      // the same without blanks, hyphens and periods: the exact key
    std::string countyKey;  // the written county's; empty: any county
    std::string areaKey;    // a county to answer with, when the place may name one
    bool wantState = false; // the place names only its state
    bool townAfterAreas = false;  // a county first, the town only when there is none
    // The town's name is one the tree writes elsewhere as a county of the
    // state ("Ector Texas" beside "Odessa Ector Texas USA").
    bool countyInTree = false;
    // Not guessed at by sound or as a near miss: a reading in a state that
    // took over land of the state written, whose guesses would cost a read
    // of that state for every place of the written one.
    bool noGuesses = false;
    std::vector<uint64_t> sounds;  // the sound codes looked for
    int limit = 1;          // near misses: the edit distance allowed
    uint64_t letters = 0;   // which letters the key holds
    uint64_t hash = 0;      // of the key
};

// What one state's pass found for one reading.
struct Found {
    std::vector<Candidate> step[StepCount];
    std::vector<Candidate> elsewhere;  // exact names outside the written county
    std::vector<AreaAnswer> areas;     // the county or state it names
    std::vector<AreaAnswer> written;   // the county written, where the state has it
    bool countyHere = false;  // the state has a county of the name written
    bool areaHere = false;    // the state has a county of the name areaKey gives
    bool Before(int s) const {
        for (int k = ExactStep; k < s; ++k)
            if (!step[k].empty())
                return true;
        return false;
    }
};

// Eight bytes at a time: the per-record hash of a pass.
uint64_t KeyHash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

// Values under 64-bit keys, open addressing: a key's values chained.
struct FlatTable {
    struct Slot {
        uint64_t key = 0;
        int head = -1;  // -1: empty
    };
    std::vector<Slot> slots;
    std::vector<int> next, value;
    uint64_t mask = 0;

    explicit FlatTable(size_t count) {
        size_t n = 16;
        while (n < count * 2) n *= 2;
        slots.resize(n);
        mask = n - 1;
    }
    // Keys such as a sound code differ in their high bytes: mixed first.
    size_t Home(uint64_t key) const { return ((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask; }
    void Add(uint64_t key, int v) {
        size_t i = Home(key);
        while (slots[i].head >= 0 && slots[i].key != key) i = (i + 1) & mask;
        slots[i].key = key;
        value.push_back(v);
        next.push_back(slots[i].head);
        slots[i].head = static_cast<int>(value.size()) - 1;
    }
    // The first entry of the key's chain, or -1.
    int Find(uint64_t key) const {
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            if (slots[i].head < 0)
                return -1;
            if (slots[i].key == key)
                return slots[i].head;
        }
    }
};

uint64_t LetterMask(std::string_view s) {
    uint64_t m = 0;
    for (unsigned char c : s) m |= uint64_t{1} << (c >= 'A' && c <= 'Z' ? c - 'A' : 26 + c % 38);
    return m;
}

uint32_t SoundexKey(std::string_view folded) {
    char code[4];
    SoundexInto(reinterpret_cast<const unsigned char*>(folded.data()),
                static_cast<int>(folded.size()), code);
    uint32_t k;
    std::memcpy(&k, code, 4);
    return k;
}

uint32_t NaraKey(std::string_view folded) {
    const std::string code = NaraSoundex(folded);
    uint32_t k = 0;
    std::memcpy(&k, code.data(), std::min<size_t>(code.size(), 4));
    return k;
}

// A county's name in the form counties are compared in: its county word
// off, folded as names are, its blanks, apostrophes and periods left out
// ("La Salle" is LaSalle, "De Kalb" DeKalb), and an independent city marked
// however it is written ("Baltimore City", "Baltimore (city)", "City of
// Richmond" are one).
std::string CountyKey(std::string_view cp437County) {
    // The divisions of the territories compare without their word.
    std::string core = DivisionCore(CountyCore(cp437County));
    bool city = false;
    auto strip = [&](std::string_view affix, bool front) {
        const std::string upper = UpperAz(core);
        if (upper.size() <= affix.size())
            return false;
        if (front ? upper.compare(0, affix.size(), affix) != 0
                  : upper.compare(upper.size() - affix.size(), affix.size(), affix) != 0)
            return false;
        core = TrimBlanks(front ? core.substr(affix.size())
                                : core.substr(0, core.size() - affix.size()));
        return city = true;
    };
    while (strip("(CITY)", false) || strip("(CITY", false) || strip(" CITY", false) ||
           strip("CITY OF ", true)) {
    }
    std::string folded = ComparisonForm(core), key;
    for (char c : folded)
        if (c != ' ' && c != '.' && c != '\'' && c != '-')
            key.push_back(c);
    return city ? key + "#CITY" : key;
}

// Names compared exactly are compared without blanks, hyphens and periods:
// "Mc Lean" is McLean, "La Salle" LaSalle, "Wilkes Barre" Wilkes-Barre.
void TightInto(std::string& out, std::string_view folded) {
    out.clear();
    for (char c : folded)
        if (c != ' ' && c != '-' && c != '.')
            out.push_back(c);
}

// The sound codes of a folded name under the codes chosen, each packed with
// its scheme in the top byte so that no two schemes' codes meet.
void SoundCodesInto(std::vector<uint64_t>& out, std::string_view folded, SoundsLikeCodes codes) {
    out.clear();
    if (codes == SoundsLikeCodes::ClassicAndNara || codes == SoundsLikeCodes::Classic)
        out.push_back(SoundexKey(folded));
    if (codes == SoundsLikeCodes::ClassicAndNara || codes == SoundsLikeCodes::Nara)
        out.push_back(uint64_t{1} << 56 | NaraKey(folded));
    if (codes == SoundsLikeCodes::DaitchMokotoff)
        for (const std::string& c : DaitchMokotoff(folded))
            out.push_back(uint64_t{2} << 56 | KeyHash(c) >> 8);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Decimal degrees of a record's stored position, north and east positive.
void DegreesOf(const uint8_t* p, double& latitude, double& longitude) {
    const DecodedPosition d = DecodePosition(p);
    latitude = d.Latitude;
    longitude = d.Longitude;
}

// The places of one county (or of the whole state) summed for their centre.
struct AreaSum {
    std::string_view county;
    double latitude = 0, longitude = 0;
    int places = 0;
    void Add(const uint8_t* position) {
        double lat = 0, lon = 0;
        DegreesOf(position, lat, lon);
        latitude += lat;
        longitude += lon;
        ++places;
    }
    AreaAnswer Centre(int state) const {
        AreaAnswer a;
        a.state = state;
        a.county = std::string(county);
        a.latitude = places ? latitude / places : 0;
        a.longitude = places ? longitude / places : 0;
        a.places = places;
        return a;
    }
};

// What a reading wants of a state's counties: the county it may name (and
// the state it names), the county written beside a town found outside it.
// WantsTownCounty: the county written, for a town the data lacks.
enum AreaWant : unsigned { WantsAreas = 1, WantsWritten = 2, WantsTownCounty = 4 };

// Whether a reading takes the centre of the county written.
bool WrittenWanted(unsigned wants, const Found& f) {
    return ((wants & WantsWritten) && !f.elsewhere.empty()) || (wants & WantsTownCounty);
}

// The centres of the counties and of the state that the readings of a
// state want, summed over its places as they come.
struct AreaTotals {
    std::vector<AreaSum> sums;
    std::vector<std::string> keyOf;
    std::unordered_map<const char*, int> index;  // the counties wanted, by where their names stand
    AreaSum whole;
    bool stateWanted = false;

    // False when no reading wants any.
    bool Ready(const std::vector<Wanted>& wanted, const std::vector<int>& here,
               const std::vector<Found>& found, const std::vector<unsigned>& wants,
               const std::vector<std::string>* countyTable) {
        bool needed = false;
        std::unordered_set<std::string> wantedKeys;
        for (size_t i = 0; i < here.size(); ++i) {
            const Wanted& p = wanted[here[i]];
            stateWanted = stateWanted || (p.wantState && (wants[i] & WantsAreas));
            const bool written = WrittenWanted(wants[i], found[i]);
            for (const std::string* k : {(wants[i] & WantsAreas) ? &p.areaKey : nullptr,
                                         written ? &p.countyKey : nullptr})
                if (k && !k->empty())
                    needed = wantedKeys.insert(*k).second || needed;
        }
        if ((!needed && !stateWanted) || !countyTable)
            return false;
        sums.resize(countyTable->size());
        keyOf.resize(countyTable->size());
        for (size_t c = 0; c < countyTable->size(); ++c) {
            sums[c].county = (*countyTable)[c];
            keyOf[c] = CountyKey((*countyTable)[c]);
            if (wantedKeys.count(keyOf[c]))
                index.emplace((*countyTable)[c].data(), static_cast<int>(c));
        }
        wantedCounty.assign(countyTable->size(), 0);
        for (const auto& [name, c] : index) wantedCounty[c] = 1;
        return true;
    }

    void Add(const char* county, const uint8_t* position) {
        if (stateWanted)
            whole.Add(position);
        const auto it = index.find(county);
        if (it != index.end())
            sums[it->second].Add(position);
    }

    // By the county's number in the table (one outside it names none).
    void AddOfCounty(int county, const uint8_t* position) {
        if (stateWanted)
            whole.Add(position);
        if (county >= 1 && county < static_cast<int>(sums.size()) && wantedCounty[county])
            sums[county].Add(position);
    }
    std::vector<char> wantedCounty;

    void Into(const std::vector<Wanted>& wanted, const std::vector<int>& here,
              std::vector<Found>& found, const std::vector<unsigned>& wants, int state) const {
        for (size_t i = 0; i < here.size(); ++i) {
            const Wanted& p = wanted[here[i]];
            const bool areas = (wants[i] & WantsAreas) != 0;
            const bool written = WrittenWanted(wants[i], found[i]);
            if (areas && p.wantState && whole.places > 0)
                found[i].areas.push_back(whole.Centre(state));
            for (size_t c = 0; c < sums.size(); ++c) {
                if (sums[c].places == 0)
                    continue;
                const std::string& key = keyOf[c];
                if (areas && !p.areaKey.empty() && key == p.areaKey)
                    found[i].areas.push_back(sums[c].Centre(state));
                if (written && !p.countyKey.empty() && key == p.countyKey)
                    found[i].written.push_back(sums[c].Centre(state));
            }
        }
    }
};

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
        MatchRecord r;
        r.Kind = MatchKind::Place;
        r.State = &ref;
        for (size_t n = 0; n < kept.size(); ++n) {
            ViewKept(n, r);
            ComparisonFormInto(folded, r.Name);
            SoundsOfRecord(r, n, initial);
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
        MatchRecord r;
        r.Kind = MatchKind::Place;
        r.State = &ref;
        for (size_t n = 0; n < kept.size(); ++n) {
            ViewKept(n, r);
            ComparisonFormInto(folded, r.Name);
            NearMissesOf(r, n, byLength);
        }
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

Wanted Prepare(const PlaceText& text, SoundsLikeCodes codes) {
    Wanted w;
    w.text = text;
    w.noGuesses = text.formerRow >= 0 && !text.formerOnly;
    bool cut = false;
    auto cp437 = [&](const std::string& utf8) { return Cp437Name(utf8, utf8.size() + 1, cut); };
    std::string town;
    switch (text.scope) {
        case PlaceScope::Town:
            town = text.town;
            if (!text.county.empty())
                w.countyKey = CountyKey(cp437(text.county));
            if (text.mayBeCounty)
                w.areaKey = CountyKey(cp437(text.town));
            break;
        case PlaceScope::County:
            w.areaKey = CountyKey(cp437(text.county));
            if (text.mayBeTown) {
                town = text.county;
                w.townAfterAreas = true;
            }
            break;
        case PlaceScope::State: w.wantState = text.state != 0; break;
        default: return w;
    }
    if (!town.empty()) {
        w.key = ComparisonForm(cp437(town));
        w.searched = !w.key.empty();
        SoundCodesInto(w.sounds, w.key, codes);
        w.limit = NearMissAllowance(w.key);
        w.letters = LetterMask(w.key);
        TightInto(w.tight, w.key);
        w.hash = KeyHash(w.tight);
    }
    return w;
}

// How far apart two sources may put one town of one name and county.
constexpr double OverlapKm = 12.0;

// Two candidates from overlapping sources are one place: the same GNIS
// feature, or the same name and county less than OverlapKm apart. The
// first (the earlier record of the state file) answers.
bool OnePlace(const StoredMatch& a, const StoredMatch& b) {
    if (a.State.abbreviation != b.State.abbreviation)
        return false;
    if (!a.FeatureId.empty() && a.FeatureId == b.FeatureId)
        return true;
    if (ComparisonForm(a.Name) != ComparisonForm(b.Name) || CountyKey(a.County) != CountyKey(b.County))
        return false;
    double la = 0, oa = 0, lb = 0, ob = 0;
    DegreesOf(a.Position, la, oa);
    DegreesOf(b.Position, lb, ob);
    return GreatCircleMiles(la, oa, lb, ob) * 1.609344 < OverlapKm;
}

void TownAnswer(ResolvedPlace& a, ResolveHow how, std::vector<Candidate>& c, const Wanted& w) {
    std::stable_sort(c.begin(), c.end(), [](const Candidate& x, const Candidate& y) {
        if (x.distance != y.distance)
            return x.distance < y.distance;
        if (x.state != y.state)
            return x.state < y.state;
        return x.ordinal < y.ordinal;
    });
    a.how = how;
    a.level = ResolveLevel::Town;
    a.flags |= w.text.flags;
    for (Candidate& k : c) {
        const bool twin = std::any_of(a.candidates.begin(), a.candidates.end(),
                                      [&](const StoredMatch& m) { return OnePlace(m, k.match); });
        if (!twin)
            a.candidates.push_back(std::move(k.match));
    }
    a.status = a.candidates.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
    if (a.status == ResolveStatus::Unique && w.text.state == 0)
        a.flags |= FlagNoState;
    if (how != ResolveHow::Soundex && how != ResolveHow::Fuzzy)
        return;
    a.flags |= FlagGuess;
    if (a.status == ResolveStatus::Unique &&
        NameSimilarity(w.key, ComparisonForm(a.candidates[0].Name)) < NearNameSimilarity) {
        a.status = ResolveStatus::Ambiguous;
        a.flags |= FlagFarName;
    }
}

// A town found outside the county written is taken for a county that
// changed (historical counties, an independent city beside its county) or
// a slip of the pen only when it lies near the county written, if the state
// has one of that name; farther, it may be another place of the same name.
constexpr double CountyReachKm = 50.0;

void FarFromTheCountyWritten(ResolvedPlace& a, const std::vector<AreaAnswer>& written) {
    if (a.status != ResolveStatus::Unique || written.empty())
        return;
    double lat = 0, lon = 0;
    DegreesOf(a.candidates[0].Position, lat, lon);
    for (const AreaAnswer& c : written)
        if (GreatCircleMiles(lat, lon, c.latitude, c.longitude) * 1.609344 <= CountyReachKm)
            return;
    a.status = ResolveStatus::Ambiguous;
    a.flags |= FlagCountyFar;
}

void AreaAnswerOf(ResolvedPlace& a, std::vector<AreaAnswer>& areas, const Wanted& w) {
    a.how = ResolveHow::Exact;
    a.level = w.wantState ? ResolveLevel::State : ResolveLevel::County;
    a.flags |= w.text.flags;
    a.areas = std::move(areas);
    a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
    if (a.status == ResolveStatus::Unique && w.text.state == 0)
        a.flags |= FlagNoState;
}

// How a reading under a jurisdiction of the past may answer: as any
// reading, held back (answered, never unique: a person settles it), or
// not at all. The dates of the place's events decide: a successor is
// taken where every dated use falls within the years the old name held its
// land; uses outside them, or an undated place or one used on both sides of
// the change, take it only where town and county match exactly. A place
// whose state part names no state of today ("Ohio Territory") has no other
// reading: it is held back rather than refused.
enum class Under { Taken, Held, Refused };

Under UnderFormer(const Wanted& w, const PlaceInput& in, bool exact) {
    if (w.text.formerRow < 0)
        return Under::Taken;
    const TimeFit fit = FitOfYears(w.text.formerRow, in.firstYear, in.lastYear);
    if (fit == TimeFit::Within || (fit != TimeFit::Outside && exact))
        return Under::Taken;
    return w.text.formerOnly ? Under::Held : Under::Refused;
}

// The candidates of a reading under a jurisdiction of the past that lie in
// its old land (the District's Alexandria County is Alexandria and
// Arlington, not all Virginia).
void KeepToFormerLand(const Wanted& w, std::vector<Candidate>& c) {
    c.erase(std::remove_if(c.begin(), c.end(),
                           [&](const Candidate& k) {
                               return !InFormerLand(w.text.formerRow, CountyKey(k.match.County));
                           }),
            c.end());
}
void KeepToFormerLand(const Wanted& w, std::vector<AreaAnswer>& areas) {
    areas.erase(std::remove_if(areas.begin(), areas.end(),
                               [&](const AreaAnswer& k) {
                                   return !k.county.empty() &&
                                          !InFormerLand(w.text.formerRow, CountyKey(k.county));
                               }),
                areas.end());
}

void Hold(ResolvedPlace& a, Under u) {
    if (u == Under::Held && a.status == ResolveStatus::Unique)
        a.status = ResolveStatus::Ambiguous;
}

// A town of the name of a county the tree writes elsewhere, lying in
// another county ("Ector Texas": the town Ector is in Fannin County): the
// county of the name.
void CountyOfTheTownsName(ResolvedPlace& a, const Wanted& w, Found& f) {
    if (!w.countyInTree || f.areas.empty() || a.candidates.empty() ||
        CountyKey(a.candidates[0].County) == w.areaKey)
        return;
    a.level = ResolveLevel::County;
    a.how = ResolveHow::Exact;
    a.candidates.clear();
    a.areas = std::move(f.areas);
    a.flags |= FlagCountyByHabit;
    a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
}

// The written county where the state has it and holds no such town, when
// the written state is one that took over the land of the successor the
// county is in: "Lexington, Fayette, Virginia" is no Lexington of Virginia.
bool CountyOfASuccessor(const std::vector<int>& readings, const std::vector<Wanted>& wanted,
                        const std::vector<Found>& found, int r) {
    if (found[r].countyHere || wanted[r].countyKey.empty())
        return false;
    return std::any_of(readings.begin(), readings.end(), [&](int o) {
        return wanted[o].text.formerRow >= 0 && found[o].countyHere;
    });
}

// A town the data lacks in a county it has: the county answers, written
// only under --accept county.
bool TownUnknown(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                 const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    for (int r : readings) {
        const Wanted& w = wanted[r];
        KeepToFormerLand(w, found[r].written);
        if (w.text.scope != PlaceScope::Town || w.countyKey.empty() || found[r].written.empty())
            continue;
        const Under u = UnderFormer(w, in, true);
        if (u == Under::Refused)
            continue;
        a.how = ResolveHow::Exact;
        a.level = ResolveLevel::County;
        a.flags = w.text.flags | FlagTownUnknown | (w.text.state == 0 ? FlagNoState : 0u);
        a.candidates.clear();
        a.areas = std::move(found[r].written);
        a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        Hold(a, u);
        return true;
    }
    return false;
}

// A county written that the written state has keeps the place there: the
// states that took over land of the written one are not looked in
// ("Springfield, Washington, Virginia" is not Kentucky's Springfield).
void KeepToTheWrittenCounty(const std::vector<int>& readings, const std::vector<Wanted>& wanted,
                            std::vector<Found>& found) {
    const bool here = std::any_of(readings.begin(), readings.end(), [&](int r) {
        return wanted[r].text.formerRow < 0 && found[r].countyHere;
    });
    if (!here)
        return;
    for (const int r : readings) {
        if (wanted[r].text.formerRow < 0)
            continue;
        Found& f = found[r];
        for (std::vector<Candidate>& s : f.step) s.clear();
        f.elsewhere.clear();
        f.areas.clear();
        f.written.clear();
        f.countyHere = f.areaHere = false;
    }
}

static const ResolveHow StepHows[StepCount] = {ResolveHow::Exact, ResolveHow::Variant,
                                               ResolveHow::Soundex, ResolveHow::Fuzzy};

// The town of the first reading (of those read for a town first, or for a
// county first) that a step from `from` to `to` found, as its jurisdiction allows.
bool TownOfReadings(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                    const std::vector<Wanted>& wanted, std::vector<Found>& found, int from, int to,
                    bool afterAreas) {
    for (int r : readings) {
        if (wanted[r].townAfterAreas != afterAreas)
            continue;
        for (int s = from; s < to; ++s) {
            KeepToFormerLand(wanted[r], found[r].step[s]);
            if (found[r].step[s].empty())
                continue;
            const bool exact = s < SoundexStep && (!wanted[r].countyKey.empty() ||
                                                   FormerHasNoCounties(wanted[r].text.formerRow));
            const Under u = UnderFormer(wanted[r], in, exact);
            if (u == Under::Refused)
                break;
            TownAnswer(a, StepHows[s], found[r].step[s], wanted[r]);
            Hold(a, u);
            if (s < SoundexStep)
                CountyOfTheTownsName(a, wanted[r], found[r]);
            return true;
        }
    }
    return false;
}

// The town of the name outside the county written, where the state holds
// no such town in it: near the county written, or the county itself.
bool ElsewhereOfReadings(ResolvedPlace& a, const PlaceInput& in, const std::vector<int>& readings,
                         const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    for (int r : readings) {
        const Under u = UnderFormer(wanted[r], in, false);
        KeepToFormerLand(wanted[r], found[r].elsewhere);
        if (found[r].elsewhere.empty() || u == Under::Refused)
            continue;
        TownAnswer(a, ResolveHow::Exact, found[r].elsewhere, wanted[r]);
        a.flags |= FlagCountyDiffers;
        FarFromTheCountyWritten(a, found[r].written);
        if (a.flags & FlagCountyFar) {
            // The town of the name in the county written is one the data lacks.
            a.level = ResolveLevel::County;
            a.flags |= FlagTownUnknown;
            a.candidates.clear();
            a.areas = std::move(found[r].written);
            a.status = a.areas.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        }
        Hold(a, CountyOfASuccessor(readings, wanted, found, r) ? Under::Held : u);
        return true;
    }
    return false;
}

// The answer of a place from what its readings found, in the order a
// person would trust them: a town found exactly or by a former name in the
// first reading that has one; the town elsewhere in its state when the
// written county holds none; the county or the state the place names; a
// town found by sound or as a near miss when it is unique; the county
// written for a town the data lacks; and then the guesses that are not.
ResolvedPlace Answer(const PlaceInput& in, const std::vector<int>& readings,
                     const std::vector<Wanted>& wanted, std::vector<Found>& found) {
    ResolvedPlace a;
    a.place = in.text;
    a.form = in.form;
    const PlaceText& first = wanted[readings[0]].text;
    if (first.scope == PlaceScope::Outside) {
        a.status = ResolveStatus::Outside;
        return a;
    }
    KeepToTheWrittenCounty(readings, wanted, found);
    if (TownOfReadings(a, in, readings, wanted, found, ExactStep, SoundexStep, false) ||
        ElsewhereOfReadings(a, in, readings, wanted, found))
        return a;
    for (int r : readings) {
        const Under u = UnderFormer(wanted[r], in, true);
        KeepToFormerLand(wanted[r], found[r].areas);
        if (found[r].areas.empty() || u == Under::Refused)
            continue;
        AreaAnswerOf(a, found[r].areas, wanted[r]);
        Hold(a, u);
        return a;
    }
    if (TownOfReadings(a, in, readings, wanted, found, ExactStep, SoundexStep, true))
        return a;
    const bool guessed = TownOfReadings(a, in, readings, wanted, found, SoundexStep, StepCount, false) ||
                         TownOfReadings(a, in, readings, wanted, found, SoundexStep, StepCount, true);
    if ((guessed && a.status == ResolveStatus::Unique) || TownUnknown(a, in, readings, wanted, found) ||
        guessed)
        return a;
    a.flags |= first.flags;
    return a;
}

}  // namespace

std::string TrimmedPlace(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

const char* StatusWord(ResolveStatus s) {
    switch (s) {
        case ResolveStatus::Unique: return "unique";
        case ResolveStatus::Ambiguous: return "ambiguous";
        case ResolveStatus::Outside: return "outside";
        case ResolveStatus::None: break;
    }
    return "none";
}

const char* HowWord(ResolveHow h) {
    switch (h) {
        case ResolveHow::Exact: return "exact";
        case ResolveHow::Variant: return "variant";
        case ResolveHow::Soundex: return "soundex";
        case ResolveHow::Fuzzy: return "fuzzy";
        case ResolveHow::Chosen: return "chosen";
        case ResolveHow::Empty: break;
    }
    return "";
}

const char* LevelWord(ResolveLevel l) {
    switch (l) {
        case ResolveLevel::County: return "county";
        case ResolveLevel::State: return "state";
        case ResolveLevel::Position: return "position";
        case ResolveLevel::Town: break;
    }
    return "town";
}

bool ParseAccept(std::string_view list, unsigned& accept, std::string& why) {
    accept = 0;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string word = LowerAz(TrimBlanks(list.substr(start, comma - start)));
        if (word == "soundex")
            accept |= AcceptSoundex;
        else if (word == "fuzzy")
            accept |= AcceptFuzzy;
        else if (word == "state")
            accept |= AcceptState;
        else if (word == "county")
            accept |= AcceptCounty;
        else {
            why = "--accept takes soundex, fuzzy, state and county (comma-separated), not \"" + word +
                  "\"";
            return false;
        }
        start = comma + 1;
    }
    return true;
}

bool WrittenPosition(const ResolvedPlace& a, unsigned accept, double& latitude,
                     double& longitude) {
    // A chosen place is the person's word: written whatever its kind.
    if (a.how == ResolveHow::Chosen && a.status == ResolveStatus::Unique)
        accept |= AcceptSoundex | AcceptFuzzy | AcceptState | AcceptCounty;
    // A place that names no state may lie abroad: a tree's bare
    // "Scarborough" may be England's. A town the data lacks is only near
    // its county's centre.
    if (a.status != ResolveStatus::Unique || ((a.flags & FlagNoState) && !(accept & AcceptState)) ||
        ((a.flags & FlagTownUnknown) && !(accept & AcceptCounty)))
        return false;
    if (a.level != ResolveLevel::Town) {
        if (a.areas.empty() || (a.level == ResolveLevel::State && !(accept & AcceptState)))
            return false;
        latitude = a.areas[0].latitude;
        longitude = a.areas[0].longitude;
        return true;
    }
    if ((a.how == ResolveHow::Soundex && !(accept & AcceptSoundex)) ||
        (a.how == ResolveHow::Fuzzy && !(accept & AcceptFuzzy)) || a.candidates.empty())
        return false;
    const DecodedPosition p = DecodePosition(a.candidates[0].Position);
    latitude = p.Latitude;
    longitude = p.Longitude;
    return true;
}

std::string StandardText(const ResolvedPlace& a) {
    if (a.status != ResolveStatus::Unique)
        return {};
    std::string out;
    int state = 0;
    if (a.level == ResolveLevel::Town && !a.candidates.empty()) {
        const MatchRecord r = View(a.candidates[0]);
        out = ShownName(r) + ", " + ShownCounty(r) + ", ";
        state = StateIndexOf(r.State->abbreviation);
    } else if (!a.areas.empty()) {
        state = a.areas[0].state;
        if (a.level == ResolveLevel::County)
            out = Utf8FromCp437(a.areas[0].county) + ", ";
    }
    if (state <= 0)
        return {};
    return out + StateNames[state] + ", United States";
}

// The one form every name of the resolver is compared in: folded as the
// searches fold names (accents, apostrophes, case, Saint and St.), without a
// " (historical)", the blanks at the ends trimmed.
void ComparisonFormInto(std::string& out, std::string_view name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const int length = static_cast<int>(name.size());
    if (FoldsToItself(bytes, length, true)) {
        // Most names: folding would only upper-case them.
        out.assign(name.data(), name.size());
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
    } else {
        FoldNameInto(bytes, length, out);
        DropHistorical(out);
    }
    size_t b = 0, e = out.size();
    while (b < e && out[b] == ' ') ++b;
    while (e > b && out[e - 1] == ' ') --e;
    out.assign(out, b, e - b);
}

std::string ComparisonForm(std::string_view name) {
    std::string out;
    ComparisonFormInto(out, name);
    return out;
}

double NameSimilarity(std::string_view s, std::string_view t) {
    if (s == t)
        return 1.0;
    const int ls = static_cast<int>(s.size()), lt = static_cast<int>(t.size());
    if (ls == 0 || lt == 0)
        return 0.0;
    const int window = std::max(0, std::max(ls, lt) / 2 - 1);
    std::vector<char> sm(ls, 0), tm(lt, 0);
    int matches = 0;
    for (int i = 0; i < ls; ++i)
        for (int j = std::max(0, i - window); j < std::min(lt, i + window + 1); ++j)
            if (!tm[j] && s[i] == t[j]) {
                sm[i] = tm[j] = 1;
                ++matches;
                break;
            }
    if (matches == 0)
        return 0.0;
    int k = 0, transposed = 0;
    for (int i = 0; i < ls; ++i) {
        if (!sm[i])
            continue;
        while (!tm[k]) ++k;
        transposed += s[i] != t[k];
        ++k;
    }
    const double m = matches;
    const double jaro = (m / ls + m / lt + (m - transposed / 2.0) / m) / 3.0;
    int prefix = 0;
    while (prefix < std::min({4, ls, lt}) && s[prefix] == t[prefix]) ++prefix;
    return jaro + prefix * 0.1 * (1.0 - jaro);
}

std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all) {
    std::vector<PlaceInput> out;
    std::unordered_map<std::string, size_t> seen;
    for (const PlaceInput& p : all) {
        std::string t = TrimmedPlace(p.text);
        if (t.empty())
            continue;
        const auto [it, added] = seen.emplace(t, out.size());
        if (added) {
            out.push_back({std::move(t), p.form, 0, 0});
        }
        // The years of every use: the earliest first year and the latest last.
        PlaceInput& d = out[it->second];
        if (p.firstYear != 0 && (d.firstYear == 0 || p.firstYear < d.firstYear))
            d.firstYear = p.firstYear;
        if (p.lastYear != 0 && p.lastYear > d.lastYear)
            d.lastYear = p.lastYear;
    }
    return out;
}

namespace {

// One state's pass and what it found for the readings looked for in it.
struct Task {
    int state = 0;
    std::vector<int> here;
    std::vector<Found> found;
    bool missing = false;
    int systemError = 0;
    int64_t bytesRead = 0;
    bool indexed = false;  // its places were looked up: its centres are yet to be taken
};

bool LooksInFiles(const Wanted& w) {
    return w.searched || !w.areaKey.empty() || w.wantState;
}

// A task for each state with readings to look for; those without a state
// are looked for in all.
std::vector<Task> TasksOf(const std::vector<Wanted>& wanted, const std::string& directory) {
    std::vector<int> byState[StateTableSize + 1];
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i)
        if (LooksInFiles(wanted[i]))
            byState[wanted[i].text.state].push_back(i);
    std::vector<Task> tasks;
    for (int s = 1; s <= StateTableSize; ++s) {
        Task t;
        t.state = s;
        t.here = byState[s];
        // DC and the territories are looked in for a place without a state
        // only where their files are.
        if (!IsTerritory(s) || StateOffered(directory, s))
            t.here.insert(t.here.end(), byState[0].begin(), byState[0].end());
        if (!t.here.empty())
            tasks.push_back(std::move(t));
    }
    return tasks;
}

std::string StateFilePath(const std::string& directory, int state) {
    const StateRef ref{StateAbbreviations[state], StateNames[state]};
    return (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(ref);
}

int64_t StateFileSize(const std::string& directory, int state) {
    struct stat st {};
    return stat(StateFilePath(directory, state).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size)
                                                                   : 0;
}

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

// The states are independent: several are read at a time, the largest
// files first; each task keeps what it found.
void RunTasks(const std::vector<Task*>& tasks, const std::string& directory,
              const std::function<void(int, int)>& progress, int jobs,
              const std::function<void(Task&, EngineState&)>& step) {
    std::vector<size_t> order(tasks.size());
    std::vector<int64_t> sizes(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        order[t] = t;
        sizes[t] = StateFileSize(directory, tasks[t]->state);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::atomic<size_t> next{0};
    std::mutex mutex;
    int done = 0;
    auto work = [&] {
        EngineState engine;
        for (size_t n; (n = next++) < tasks.size();) {
            Task& task = *tasks[order[n]];
            const int64_t before = engine.bytesRead;
            step(task, engine);
            task.bytesRead += engine.bytesRead - before;
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (progress)
                progress(done, static_cast<int>(tasks.size()));
        }
    };
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(tasks.size())));
    if (workers == 1) {
        work();
        return;
    }
    // Memory that runs out on a helper thread is the run's to report: the
    // first such failure is thrown again here, once every thread has ended.
    std::exception_ptr failed;
    std::mutex failedMutex;
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            next = tasks.size();
            std::lock_guard<std::mutex> lock(failedMutex);
            if (!failed)
                failed = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int w = 0; w < workers; ++w) threads.emplace_back(guarded);
    } catch (...) {
        // Threads the system would not give: this one works beside those
        // that were started.
        guarded();
    }
    for (std::thread& t : threads) t.join();
    if (failed)
        std::rethrow_exception(failed);
}

// What the answers may take of the counties and states, once every state
// has found its towns: the county written beside the first reading found
// only outside it, or, for a place with no town found exactly or by a
// former name and none outside its county, the areas of all its readings
// (as Answer takes them).
std::vector<unsigned> AreasWanted(const std::vector<Task>& tasks,
                                  const std::vector<std::vector<int>>& readingsOf,
                                  const std::vector<Wanted>& wanted) {
    std::vector<char> town(wanted.size()), elsewhere(wanted.size()), county(wanted.size()),
        area(wanted.size());
    for (const Task& task : tasks)
        for (size_t i = 0; i < task.here.size(); ++i) {
            const Found& f = task.found[i];
            const int r = task.here[i];
            town[r] |= static_cast<char>(!f.step[ExactStep].empty() || !f.step[VariantStep].empty());
            elsewhere[r] |= static_cast<char>(!f.elsewhere.empty());
            county[r] |= static_cast<char>(f.countyHere);
            area[r] |= static_cast<char>(f.areaHere);
        }
    std::vector<unsigned> wants(wanted.size(), 0);
    for (const std::vector<int>& readings : readingsOf) {
        if (std::any_of(readings.begin(), readings.end(),
                        [&](int r) { return !wanted[r].townAfterAreas && town[r]; })) {
            // A town of the name of a county the tree writes: the county too.
            for (const int r : readings)
                if (wanted[r].countyInTree && area[r])
                    wants[r] = WantsAreas;
            continue;
        }
        const auto outside =
            std::find_if(readings.begin(), readings.end(), [&](int r) { return elsewhere[r] != 0; });
        if (outside != readings.end()) {
            wants[*outside] = WantsWritten;
            continue;
        }
        // The county written too, for a town the data lacks.
        for (const int r : readings)
            wants[r] = WantsAreas | (county[r] ? WantsTownCounty : 0u);
    }
    return wants;
}

// The states a place names only a county or the state of: the centre such
// a place takes is a read of the state's file anyway, so looking the
// state's towns up first would only add to it.
std::vector<char> StatesReadForCentres(const std::vector<Wanted>& wanted,
                                       const std::vector<std::vector<int>>& readingsOf) {
    std::vector<char> read(StateTableSize + 1, 0);
    for (const std::vector<int>& readings : readingsOf) {
        if (std::any_of(readings.begin(), readings.end(), [&](int r) { return wanted[r].searched; }))
            continue;
        for (const int r : readings)
            if (LooksInFiles(wanted[r]))
                read[wanted[r].text.state] = 1;
    }
    return read;
}

// Every state's steps, by its indexes where they fit, then the centres the
// answers may want of the states whose places were looked up.
void FindInStates(std::vector<Task>& tasks, const std::vector<Wanted>& wanted,
                  const std::vector<std::vector<int>>& readingsOf, const std::string& directory,
                  const std::function<void(int, int)>& progress, int jobs, SoundsLikeCodes codes) {
    std::vector<Task*> all;
    for (Task& t : tasks) all.push_back(&t);
    const std::vector<char> readForCentres = StatesReadForCentres(wanted, readingsOf);
    RunTasks(all, directory, progress, jobs, [&](Task& task, EngineState& engine) {
        if (readForCentres[task.state] != 0 || !IndexedSteps(task, wanted, directory, engine, codes))
            WholeFileSteps(task, wanted, directory, engine, codes);
    });
    const std::vector<unsigned> wants = AreasWanted(tasks, readingsOf, wanted);
    std::vector<Task*> areas;
    std::vector<std::vector<unsigned>> wantsOf(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        for (const int r : tasks[t].here) wantsOf[t].push_back(wants[r]);
        if (tasks[t].indexed &&
            std::any_of(wantsOf[t].begin(), wantsOf[t].end(), [](unsigned w) { return w != 0; }))
            areas.push_back(&tasks[t]);
    }
    RunTasks(areas, directory, {}, jobs, [&](Task& task, EngineState& engine) {
        AreaSteps(task, wanted, wantsOf[static_cast<size_t>(&task - tasks.data())], directory, engine);
    });
}

// What the tasks found, put together in state order, reading by reading.
std::vector<Found> Merged(std::vector<Task>& tasks, size_t count, ResolveStats* stats) {
    std::vector<Found> merged(count);
    for (Task& task : tasks) {
        for (size_t i = 0; i < task.here.size(); ++i) {
            Found& to = merged[task.here[i]];
            Found& from = task.found[i];
            for (int s = ExactStep; s < StepCount; ++s)
                for (Candidate& c : from.step[s]) to.step[s].push_back(std::move(c));
            for (Candidate& c : from.elsewhere) to.elsewhere.push_back(std::move(c));
            for (AreaAnswer& a : from.areas) to.areas.push_back(std::move(a));
            for (AreaAnswer& a : from.written) to.written.push_back(std::move(a));
            to.countyHere = to.countyHere || from.countyHere;
            to.areaHere = to.areaHere || from.areaHere;
        }
        if (!stats)
            continue;
        stats->bytesRead += task.bytesRead;
        if (task.systemError != 0) {
            stats->unreadable.push_back(std::string("TWS.") + StateAbbreviations[task.state] + ": " +
                                        StateFileTrouble(task.systemError));
        } else if (task.missing) {
            stats->missingStates.push_back(task.state);
        }
    }
    if (stats)
        stats->statesRead = static_cast<int>(tasks.size());
    return merged;
}

// A step found in one state hides the later steps of the others: the
// candidates of a reading are those of its first step over all states.
void KeepFirstSteps(Found& f) {
    for (int s = ExactStep; s < StepCount; ++s)
        if (!f.step[s].empty()) {
            for (int later = s + 1; later < StepCount; ++later) f.step[later].clear();
            return;
        }
}

// The readings of a town's name alone under its state, written without
// commas, that the tree writes in another place as a county of that state.
void MarkCountiesOfTheTree(std::vector<Wanted>& wanted) {
    // Each county written, and the first place and another place writing it.
    std::unordered_map<std::string, std::pair<int, int>> counties;
    for (const Wanted& w : wanted) {
        if (w.text.scope != PlaceScope::Town || w.countyKey.empty() || w.text.state == 0)
            continue;
        const auto [at, added] =
            counties.emplace(std::to_string(w.text.state) + "|" + w.countyKey, std::pair{w.place, -1});
        if (!added && at->second.first != w.place)
            at->second.second = w.place;
    }
    for (Wanted& w : wanted) {
        // Written without commas only: "Houston, Texas" is the city.
        if (!w.text.mayBeCounty || !w.text.glued || w.areaKey.empty())
            continue;
        const auto at = counties.find(std::to_string(w.text.state) + "|" + w.areaKey);
        w.countyInTree = at != counties.end() &&
                         (at->second.first != w.place || at->second.second >= 0);
    }
}

}  // namespace

std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory, ResolveStats* stats,
                                         const std::function<void(int, int)>& progress, int jobs,
                                         SoundsLikeCodes sounds) {
    std::vector<std::string> texts;
    texts.reserve(places.size());
    for (const PlaceInput& p : places) texts.push_back(p.text);
    const TreeHabit habit = HabitOf(texts);
    std::vector<Wanted> wanted;
    std::vector<std::vector<int>> readingsOf(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        for (const PlaceText& t : PlaceReadings(places[i].text, places[i].form, habit)) {
            readingsOf[i].push_back(static_cast<int>(wanted.size()));
            wanted.push_back(Prepare(t, sounds));
            wanted.back().place = static_cast<int>(i);
        }
    MarkCountiesOfTheTree(wanted);
    std::vector<Task> tasks = TasksOf(wanted, directory);
    FindInStates(tasks, wanted, readingsOf, directory, progress, jobs, sounds);
    std::vector<Found> merged = Merged(tasks, wanted.size(), stats);
    for (Found& f : merged) KeepFirstSteps(f);
    std::vector<ResolvedPlace> out;
    out.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i)
        out.push_back(Answer(places[i], readingsOf[i], wanted, merged));
    return out;
}

}  // namespace ts
