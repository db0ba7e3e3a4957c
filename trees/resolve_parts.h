#pragma once
// The resolver's parts and what they hand one another: the readings of the
// places looked for (Wanted), what a state's pass finds for each (Found and
// its Candidates), a state's task, the keys every part compares names and
// counties by, and the centres of counties and states summed over places.
// For trees/resolve*.cpp alone: the rest of the program uses trees/resolve.h.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/match_record.h"
#include "search/offered_states.h"
#include "trees/place_text.h"
#include "trees/resolve.h"

namespace ts {

struct EngineState;

namespace resolving {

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

// The keys (trees/resolve_keys.cpp).

// Eight bytes at a time: the per-record hash of a pass.

uint64_t KeyHash(std::string_view s);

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

// Which letters a folded name holds, one bit each.
uint64_t LetterMask(std::string_view s);
// A county's name in the form counties are compared in: its county word
// off, folded as names are, its blanks, apostrophes and periods left out
// ("La Salle" is LaSalle, "De Kalb" DeKalb), and an independent city marked
// however it is written ("Baltimore City", "Baltimore (city)", "City of
// Richmond" are one).
std::string CountyKey(std::string_view cp437County);

// Names compared exactly are compared without blanks, hyphens and periods:
// "Mc Lean" is McLean, "La Salle" LaSalle, "Wilkes Barre" Wilkes-Barre.
void TightInto(std::string& out, std::string_view folded);

// The sound codes of a folded name under the codes chosen, each packed with
// its scheme in the top byte so that no two schemes' codes meet.
void SoundCodesInto(std::vector<uint64_t>& out, std::string_view folded, SoundsLikeCodes codes);

// Decimal degrees of a record's stored position, north and east positive.
void DegreesOf(const uint8_t* p, double& latitude, double& longitude);

// The centres of counties and states (trees/resolve_areas.cpp).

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
inline bool WrittenWanted(unsigned wants, const Found& f) {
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
               const std::vector<std::string>* countyTable);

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
              std::vector<Found>& found, const std::vector<unsigned>& wants, int state) const;
};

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

// The readings of the places (trees/resolve_wanted.cpp).

// A place text's reading made ready for the passes: its keys and codes.
Wanted Prepare(const PlaceText& text, SoundsLikeCodes codes);
// The readings of a town's name alone under its state, written without
// commas, that the tree writes in another place as a county of that state.
void MarkCountiesOfTheTree(std::vector<Wanted>& wanted);

// One state's lookup (trees/resolve_lookup.cpp).

// The bytes of a state's file; 0 when it is not there.
int64_t StateFileSize(const std::string& directory, int state);

// A state's steps taken over the records its indexes name; false, with the
// task as it was, when the state is to be read whole instead.
bool IndexedSteps(Task& task, const std::vector<Wanted>& wanted, const std::string& directory,
                  EngineState& engine, SoundsLikeCodes codes);
// A state's steps taken over every record of its file, read once.
void WholeFileSteps(Task& task, const std::vector<Wanted>& wanted, const std::string& directory,
                    EngineState& engine, SoundsLikeCodes codes);
// The centres a state's readings want, from one read of its file: for the
// states whose places were looked up.
void AreaSteps(Task& task, const std::vector<Wanted>& wanted, const std::vector<unsigned>& wants,
               const std::string& directory, EngineState& engine);

// The choice among the candidates (trees/resolve_choice.cpp).

// The answer of a place from what its readings found.
ResolvedPlace Answer(const PlaceInput& in, const std::vector<int>& readings,
                     const std::vector<Wanted>& wanted, std::vector<Found>& found);
}  // namespace resolving
}  // namespace ts
