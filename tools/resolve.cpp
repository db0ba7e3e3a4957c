/*
 * Answers a list of place texts with the one town each names, several candidates, or none.
 * RunResolve reads the input and drops repeats; ResolvePlaces prepares the search keys, groups the
 * places into one task per state, runs the tasks on worker threads, merges what they found and
 * lets Answer choose the step that wins. Within a task a PassSink takes exact and variant names
 * while the records arrive, then goes over its kept records for sounds and near misses. The
 * workers share the prepared places, which must not change while they run, and each task is
 * written by the one worker that drew it.
 */
#include "tools/resolve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "search/name_fold.h"
#include "search/phonetic.h"
#include "search/soundex.h"
#include "search/state_file_format.h"
#include "tools/finder_formats.h"
#include "tools/gedcom.h"
#include "tools/gnis_reader.h"

namespace ts {

namespace {

// The steps in the order they are tried; the first that finds any wins.
enum Step { ExactStep, VariantStep, SoundexStep, FuzzyStep, StepCount };

// One town that may be the answer. Distance, state and ordinal together give an order that does
// not depend on which worker finished first.
struct Candidate {
    StoredMatch match;
    int distance = 0;  // from the name looked for, for the order
    int state = 0;
    int64_t ordinal = 0;  // the record's place in its file
};

// One distinct place being looked for.
struct Wanted {
    // Its state number 0 stands for no state given, which makes the place be looked for in all of
    // them.
    PlaceText text;
    bool searched = false;  // a town is named: the files are read for it
    std::string key;        // the town's comparison form
    std::string countyKey;  // the county's; empty: any county
    uint32_t soundex = 0;   // the program's own Soundex code, packed
    // Both packed codes are compared for equality alone; their value as numbers means nothing.
    uint32_t nara = 0;      // the National Archives' code, packed
    int limit = 1;          // near misses: the edit distance allowed
    // A cheap test made before the edit distance, see LetterMask.
    uint64_t letters = 0;   // which letters the key holds
    uint64_t hash = 0;      // of the key
};

// What one state's pass found for one place.
struct Found {
    // Within one state's pass at most one of these lists holds anything, because Offer refuses a
    // step after an earlier one has found and clears the later ones. After Merged several may be
    // filled, from different states.
    std::vector<Candidate> step[StepCount];
    // Whether a step earlier than s has found something: Before(SoundexStep) looks at the exact
    // and variant lists, Before(ExactStep) is false.
    bool Before(int s) const {
        for (int k = ExactStep; k < s; ++k)
            if (!step[k].empty())
                return true;
        return false;
    }
};

// Eight bytes at a time: the per-record hash of a pass.
uint64_t KeyHash(std::string_view s) {
    // The length goes into the start value, so that a short tail padded with zeros does not hash
    // like a longer key that really ends in zero bytes. Different keys can still share a hash, so
    // callers compare the text too.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        // Copied rather than read through a cast pointer, since the text need not be aligned to
        // eight bytes.
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    // The last 0 to 7 bytes, the rest of the word zero: a key of 11 bytes takes one turn of the
    // loop and leaves 3 for here.
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

// Values under 64-bit keys, open addressing: a key's values chained.
struct FlatTable {
    struct Slot {
        uint64_t key = 0;
        // Otherwise an index into value and next, the entry added last under this key.
        int head = -1;  // -1: empty
    };
    std::vector<Slot> slots;
    // Parallel lists: value[e] is what was added, next[e] the entry that follows it in the chain,
    // with -1 at the end.
    std::vector<int> next, value;
    uint64_t mask = 0;

    // The table never grows, so count must be at least the number of keys added. Room for twice
    // that many keeps at least half the slots empty: a count of 20 gives 64 slots, as 32 is still
    // below 40.
    explicit FlatTable(size_t count) {
        size_t n = 16;
        while (n < count * 2) n *= 2;
        slots.resize(n);
        // The number of slots is a power of two, so an AND with this wraps an index around the
        // table.
        mask = n - 1;
    }
    // Keys such as a sound code differ in their high bytes: mixed first.
    size_t Home(uint64_t key) const { return ((key * 0x9E3779B97F4A7C15ULL) >> 32) & mask; }
    // Walks on from the key's home slot to the slot that already has the key or to the first empty
    // one. A repeated key gets another entry in its chain, and Find then meets the newest first.
    void Add(uint64_t key, int v) {
        size_t i = Home(key);
        while (slots[i].head >= 0 && slots[i].key != key) i = (i + 1) & mask;
        slots[i].key = key;
        value.push_back(v);
        // In a slot not used before this is -1, which ends the chain.
        next.push_back(slots[i].head);
        slots[i].head = static_cast<int>(value.size()) - 1;
    }
    // The first entry of the key's chain, or -1.
    int Find(uint64_t key) const {
        // The walk ends for a key that is absent because there is an empty slot to run into.
        // Entries are never removed, so an empty slot proves that the key was not added.
        for (size_t i = Home(key);; i = (i + 1) & mask) {
            if (slots[i].head < 0)
                return -1;
            if (slots[i].key == key)
                return slots[i].head;
        }
    }
};

// A to Z take bits 0 to 25, and the other bytes share bits 26 to 63: a blank, 32, sets bit 58. Two
// bytes on one bit can hide a difference but never make one up, so a filter built on the mask
// loses no near miss.
uint64_t LetterMask(std::string_view s) {
    uint64_t m = 0;
    for (unsigned char c : s) m |= uint64_t{1} << (c >= 'A' && c <= 'Z' ? c - 'A' : 26 + c % 38);
    return m;
}

// The four characters of the code as one number, for the hash table. It expects a name already in
// comparison form, as both the places and the records supply.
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
    // A code shorter than four characters leaves the remaining bytes zero, so that equal codes
    // still give equal keys.
    uint32_t k = 0;
    std::memcpy(&k, code.data(), std::min<size_t>(code.size(), 4));
    return k;
}

// Used for the county asked for and for the record's alike; changing it on one side alone would
// make Offer turn away the right towns.
std::string CountyKey(std::string_view cp437County) {
    return ComparisonForm(CountyCore(cp437County));
}

// One state file's pass: every record looked at once for all the places
// that may lie in the state. Exact names and sounds are looked up as the
// records come; the records are kept (their names, counties and positions)
// so that the near misses, wanted only for places that nothing else found,
// are looked for after the pass without reading the file again.
struct PassSink : MatchSink {
    int state = 0;
    // Held by reference, as is here: both must outlive the sink and stay unchanged during the
    // pass.
    const std::vector<Wanted>& wanted;
    const std::vector<int>& here;  // the places looked for: found[i] is here[i]'s
    std::vector<Found> found;
    // The values in all three tables are positions in here, not in wanted. The constructor fills
    // exact, while the two sound tables stay empty until SoundsLike knows which places still need
    // them.
    FlatTable exact, sounds, naraSounds;
    bool soundsInitial[256] = {};  // the first bytes of the sound codes looked for
    // BOSTON sets bit 6 for the byte B. Lengths of 63 and more share bit 63.
    uint64_t exactShapes[256] = {};   // bit n of byte b: a key of length n begins with b
    // The comparison form of the record in hand. Offer reads it to work out a distance, so it must
    // be set before Offer is called.
    std::string folded;
    int64_t ordinal = 0;
    bool missing = false;

    struct Kept {
        // An offset and not a pointer, because names may move in memory when it grows.
        uint32_t name = 0;  // offset into names
        uint8_t length = 0, countyLength = 0;
        uint8_t position[PositionBytes] = {};
        // The text is not copied: it has to stay where it is until the later steps are done.
        const char* county = nullptr;
    };
    std::string names;
    std::vector<Kept> kept;

    PassSink(int s, const std::vector<Wanted>& w, const std::vector<int>& h, int64_t fileBytes)
        : state(s), wanted(w), here(h), found(h.size()), exact(h.size()), sounds(h.size()),
          naraSounds(h.size()) {
        for (size_t i = 0; i < here.size(); ++i) {
            // Places with the same key, such as one town written with and without its county, are
            // chained under one hash.
            exact.Add(wanted[here[i]].hash, static_cast<int>(i));
            const std::string& key = wanted[here[i]].key;
            // The key has a first byte here: Prepare leaves a place with an empty key unsearched,
            // and TasksOf passes on none of those.
            exactShapes[static_cast<unsigned char>(key[0])] |= uint64_t{1} << std::min<size_t>(key.size(), 63);
        }
        // The file's size merely sets the room reserved. For a file of 120,000 bytes that is space
        // for 10,000 records, and a size of 0 just leaves the lists to grow.
        names.reserve(static_cast<size_t>(fileBytes));
        kept.reserve(static_cast<size_t>(fileBytes / 12));
    }

    // The one way into the result lists. The index i counts in here and found, and a negative
    // distance asks for it to be worked out from folded.
    void Offer(size_t i, Step step, const MatchRecord& r, int distance, int64_t at) {
        const Wanted& p = wanted[here[i]];
        Found& f = found[i];
        // With a county given only the towns of that county count.
        if (!p.countyKey.empty() && CountyKey(r.County) != p.countyKey)
            return;
        if (f.Before(step))
            return;
        // What a weaker step found gives way once a stronger one finds something.
        for (int s = step + 1; s < StepCount; ++s) f.step[s].clear();
        // One town can be offered more than once, by both sound codes or under several variant
        // names. The first offer stays, so a repeat does not turn a unique answer into an
        // ambiguous one.
        for (const Candidate& c : f.step[step])
            if (SamePlace(View(c.match), r))
                return;
        // A sounds-like match is ranked by how near its name is.
        if (distance < 0)
            distance = EditDistance(folded, p.key, 64);
        f.step[step].push_back({Keep(r), distance, state, at});
    }

    // Sorts what arrives into three cases: a record that is not a place marks the state's file as
    // missing, one with a matched name is a variant, and the rest are places under their own
    // names, which are kept for the later steps and tried as exact matches at once.
    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place) {
            missing = true;
            return true;
        }
        if (!r.MatchedName.empty()) {
            MatchVariant(r);
            return true;
        }
        ++ordinal;
        Kept k;
        // Taken before the name is appended, while the size is still the offset at which it will
        // begin.
        k.name = static_cast<uint32_t>(names.size());
        // The length has one byte, so a longer text is cut at 255. The same cut length is appended
        // below, which keeps offsets and lengths in step.
        k.length = static_cast<uint8_t>(std::min<size_t>(r.Name.size(), 255));
        k.countyLength = static_cast<uint8_t>(std::min<size_t>(r.County.size(), 255));
        k.county = r.County.data();
        names.append(r.Name.data(), k.length);
        std::memcpy(k.position, r.Position, PositionBytes);
        kept.push_back(k);
        ComparisonFormInto(folded, r.Name);
        // First byte and length rule out a record without hashing it. An empty form tests bit 0,
        // which no key sets, since keys have at least one byte.
        const auto first = folded.empty() ? 0 : static_cast<unsigned char>(folded[0]);
        if (exactShapes[first] >> std::min<size_t>(folded.size(), 63) & 1)
            for (int e = exact.Find(KeyHash(folded)); e >= 0; e = exact.next[e]) {
                // The hash has only narrowed the choice; the comparison of the texts decides.
                const int i = exact.value[e];
                if (wanted[here[i]].key == folded)
                    Offer(i, ExactStep, r, 0, ordinal);
            }
        return true;
    }

    // A place under one of its variant names, which come after every
    // place: looked up as the exact names are.
    void MatchVariant(const MatchRecord& r) {
        // Variants carry on the count from the last place and are not kept, so the later steps
        // compare places under their own names alone.
        ++ordinal;
        ComparisonFormInto(folded, r.MatchedName);
        for (int e = exact.Find(KeyHash(folded)); e >= 0; e = exact.next[e]) {
            const int i = exact.value[e];
            if (wanted[here[i]].key == folded)
                Offer(i, VariantStep, r, 0, ordinal);
        }
    }

    // The sounds-like step, then the near misses, for the places the steps
    // before have not found in the state, over its kept records: a tree
    // whose places are all written right costs no more than the exact step.
    void LaterSteps(const StateRef& ref) {
        // The order matters: NearMisses leaves out the places for which the sounds have just found
        // something.
        SoundsLike(ref);
        NearMisses(ref);
    }

    void SoundsLike(const StateRef& ref) {
        bool any = false;
        // Only the places still without an exact or variant match go into the sound tables.
        for (size_t i = 0; i < here.size(); ++i)
            if (!found[i].Before(SoundexStep)) {
                sounds.Add(wanted[here[i]].soundex, static_cast<int>(i));
                naraSounds.Add(wanted[here[i]].nara, static_cast<int>(i));
                soundsInitial[wanted[here[i]].soundex & 0xFF] = true;
                any = true;
            }
        if (!any)
            return;
        // One record is filled again for each name. Its matched name stays empty, as these are
        // places under their own names.
        MatchRecord r;
        r.Kind = MatchKind::Place;
        r.State = &ref;
        for (size_t n = 0; n < kept.size(); ++n) {
            const Kept& k = kept[n];
            r.Name = std::string_view(names).substr(k.name, k.length);
            ComparisonFormInto(folded, r.Name);
            // The first letter is tested before either code is worked out, since that is far
            // cheaper. A name with nothing left after folding counts as '0'.
            const int initial =
                folded.empty() ? '0' : UpperAz(static_cast<unsigned char>(folded[0]));
            if (!soundsInitial[initial])
                continue;
            // The program's own Soundex and the National Archives' rules: a
            // census index may have coded the name either way.
            r.County = std::string_view(k.county, k.countyLength);
            r.Position = k.position;
            // The record at n in kept had the ordinal n + 1 when it arrived, so candidates of this
            // step sort in file order too. The -1 leaves the distance to Offer.
            for (int e = sounds.Find(SoundexKey(folded)); e >= 0; e = sounds.next[e])
                Offer(sounds.value[e], SoundexStep, r, -1, static_cast<int64_t>(n) + 1);
            for (int e = naraSounds.Find(NaraKey(folded)); e >= 0; e = naraSounds.next[e])
                Offer(naraSounds.value[e], SoundexStep, r, -1, static_cast<int64_t>(n) + 1);
        }
    }

    // The near misses of the places nothing else has found in the state,
    // over its kept records.
    void NearMisses(const StateRef& ref) {
        // The places still open, by the length of their key; keys longer than PlaceNameWidth + 2
        // share the last list. A record is then compared with keys of nearly its own length
        // instead of with all of them.
        std::vector<int> byLength[PlaceNameWidth + 3];
        bool any = false;
        for (size_t i = 0; i < here.size(); ++i)
            if (!found[i].Before(FuzzyStep)) {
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
            const Kept& k = kept[n];
            r.Name = std::string_view(names).substr(k.name, k.length);
            ComparisonFormInto(folded, r.Name);
            const int length = static_cast<int>(folded.size());
            uint64_t mask = 0;
            bool masked = false;
            // Two either way is enough because NearMissLimit gives no more than 2, and each edit
            // changes the length by at most one. A name of 7 looks at the keys of 5 to 9. A larger
            // limit would need a wider window here.
            for (int len = std::max(0, length - 2); len <= std::min(length + 2, PlaceNameWidth + 2);
                 ++len)
                for (int i : byLength[len]) {
                    const Wanted& p = wanted[here[i]];
                    // A key with limit 1 is passed over when the lengths differ by two.
                    if (std::abs(len - length) > p.limit || found[i].Before(FuzzyStep))
                        continue;
                    if (!masked) {
                        // Made at most once for a record, and not at all when no key of a fitting
                        // length is open.
                        mask = LetterMask(folded);
                        masked = true;
                    }
                    // Each edit changes at most two letters of the set.
                    if (std::popcount(mask ^ p.letters) > 2 * p.limit)
                        continue;
                    // For the key SALEM with limit 1, SABEN differs in four letters of the set and
                    // does not get this far. SALEN differs in two and is one edit away, so it is
                    // offered. MALES has the same set of letters but needs two edits and is
                    // dropped.
                    const int d = EditDistance(folded, p.key, p.limit);
                    if (d > p.limit)
                        continue;
                    r.County = std::string_view(k.county, k.countyLength);
                    r.Position = k.position;
                    Offer(static_cast<size_t>(i), FuzzyStep, r, d, static_cast<int64_t>(n) + 1);
                }
        }
    }
};

// Works out once per place what the passes need for comparing. A place that names no town comes
// back early with searched false, and no state file is read on its account.
Wanted Prepare(const PlaceInput& in) {
    Wanted w;
    w.text = ReadPlaceText(in.text, in.form);
    if (w.text.scope != PlaceScope::Town)
        return w;
    bool cut = false;
    w.key = ComparisonForm(Cp437Name(w.text.town, w.text.town.size() + 1, cut));
    if (!w.text.county.empty())
        w.countyKey = CountyKey(Cp437Name(w.text.county, w.text.county.size() + 1, cut));
    // A town whose name folds to nothing is not looked for; PassSink relies on this when it reads
    // the first byte of a key.
    w.searched = !w.key.empty();
    w.soundex = SoundexKey(w.key);
    w.nara = NaraKey(w.key);
    w.limit = NearMissLimit(w.key);
    w.letters = LetterMask(w.key);
    w.hash = KeyHash(w.key);
    return w;
}

// Takes the candidates of the earliest step that found any in any state: an exact match in one
// state beats a sounds-like match in another. The candidates are moved out of found, so it can be
// used once. A place that was not searched, or not found, keeps the status None.
ResolvedPlace Answer(const PlaceInput& in, const Wanted& w, Found& found) {
    ResolvedPlace a;
    a.place = in.text;
    a.form = in.form;
    if (w.text.scope == PlaceScope::Outside) {
        a.status = ResolveStatus::Outside;
        return a;
    }
    // Indexed by Step, so the order here must follow that enum.
    static const ResolveHow hows[StepCount] = {ResolveHow::Exact, ResolveHow::Variant,
                                               ResolveHow::Soundex, ResolveHow::Fuzzy};
    for (int s = ExactStep; s < StepCount; ++s) {
        std::vector<Candidate>& c = found.step[s];
        if (c.empty())
            continue;
        // Nearest name first, then by state and by place in the file. Exact and variant matches
        // all have distance 0, so for them state and file order decide.
        std::stable_sort(c.begin(), c.end(), [](const Candidate& x, const Candidate& y) {
            if (x.distance != y.distance)
                return x.distance < y.distance;
            if (x.state != y.state)
                return x.state < y.state;
            return x.ordinal < y.ordinal;
        });
        a.how = hows[s];
        // Unique means one candidate over all the states searched, not one in each.
        a.status = c.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        for (Candidate& k : c) a.candidates.push_back(std::move(k.match));
        break;
    }
    return a;
}

// The JSON object keeps its fields in the order they are set, so the order of these lines is the
// order in the output.
void AddPlaceFields(nlohmann::ordered_json& o, const StoredMatch& m) {
    const MatchRecord v = View(m);
    const DecodedPosition p = DecodePosition(v.Position);
    o["state"] = m.State.abbreviation;
    o["name"] = ShownName(v);
    o["county"] = ShownCounty(v);
    o["latitude"] = Rounded(p.Latitude, 5);
    o["longitude"] = Rounded(p.Longitude, 5);
    o["feature_id"] = m.FeatureId;
}

// Appends the whole input to bytes, with "-" for standard input. On failure it returns false with
// the reason in why, and bytes may already hold the part read before.
bool ReadAll(const std::string& file, std::string& bytes, std::string& why) {
    // Owns a file opened here and closes it on every return; standard input is never handed to it
    // and so stays open.
    UniqueFd own;
    int fd = STDIN_FILENO;
    if (file != "-") {
        own.Reset(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!own.Valid()) {
            why = "cannot read " + file + ": " + std::strerror(errno);
            return false;
        }
        fd = own.Get();
    }
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ReadRetrying(fd, buf, sizeof buf);
        if (n < 0) {
            why = "cannot read " + (file == "-" ? std::string("standard input") : file) + ": " +
                  std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buf, static_cast<size_t>(n));
    }
}

// Takes off blanks and tabs at both ends. RunResolve finds the answer to a GEDCOM place by its
// trimmed text, so both sides must be trimmed by this same function.
std::string TrimmedPlace(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// These words go into the CSV and JSON as they are, so changing one changes the output format.
const char* StatusWord(ResolveStatus s) {
    switch (s) {
        case ResolveStatus::Unique: return "unique";
        case ResolveStatus::Ambiguous: return "ambiguous";
        case ResolveStatus::Outside: return "outside";
        case ResolveStatus::None: break;
    }
    return "none";
}

// The word is empty when no step found anything, which leaves the column how blank.
const char* HowWord(ResolveHow h) {
    switch (h) {
        case ResolveHow::Exact: return "exact";
        case ResolveHow::Variant: return "variant";
        case ResolveHow::Soundex: return "soundex";
        case ResolveHow::Fuzzy: return "fuzzy";
        case ResolveHow::Empty: break;
    }
    return "";
}

// The one form every name of the resolver is compared in: folded as the
// searches fold names (accents, apostrophes, case, Saint and St.), without a
// " (historical)", the blanks at the ends trimmed.
void ComparisonFormInto(std::string& out, std::string_view name) {
    // The old content of out is replaced. The passes hand in the same string for record after
    // record, which saves a new allocation for each.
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
    // A string may be assigned a part of itself, so the trimming needs no second buffer.
    out.assign(out, b, e - b);
}

std::string ComparisonForm(std::string_view name) {
    std::string out;
    ComparisonFormInto(out, name);
    return out;
}

// SALEM, 5 bytes, allows one edit and SPRINGFIELD, 11 bytes, two: in a short name two edits would
// reach too many others. NearMisses counts on the result never being above 2.
int NearMissLimit(std::string_view key) {
    return key.size() <= 8 ? 1 : 2;
}

std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all) {
    std::vector<PlaceInput> out;
    std::unordered_set<std::string> seen;
    for (const PlaceInput& p : all) {
        std::string t = TrimmedPlace(p.text);
        // The text alone decides: the same text under a second FORM is dropped and the first FORM
        // kept. The set holds its own copy, so t can still be moved below.
        if (t.empty() || !seen.insert(t).second)
            continue;
        out.push_back({std::move(t), p.form});
    }
    return out;
}

namespace {

// One state file's pass and what it found for the places looked for in it.
struct Task {
    int state = 0;
    // Positions in the list of wanted places; found runs parallel to it, found[i] belonging to
    // here[i].
    std::vector<int> here;
    std::vector<Found> found;
    bool missing = false;
    int64_t bytesRead = 0;
};

// A task for each state with places to look for; those without a state
// are looked for in all.
std::vector<Task> TasksOf(const std::vector<Wanted>& wanted) {
    // The first list, number 0, takes the places that name no state; the others go by state number
    // from 1.
    std::vector<int> byState[StateCount + 1];
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i)
        if (wanted[i].searched)
            byState[wanted[i].text.state].push_back(i);
    std::vector<Task> tasks;
    for (int s = 1; s <= StateCount; ++s) {
        Task t;
        t.state = s;
        t.here = byState[s];
        // With place 0 in state 5 and place 1 without a state, state 5 gets both and each other
        // state gets place 1. One place without a state is thus enough to have all the states gone
        // through.
        t.here.insert(t.here.end(), byState[0].begin(), byState[0].end());
        if (!t.here.empty())
            tasks.push_back(std::move(t));
    }
    return tasks;
}

// Gives 0 when the file cannot be looked up. That does no harm, since the size serves for the
// order of the work and for reserving memory; whether the file is missing is learned from the pass
// itself.
int64_t StateFileSize(const std::string& directory, int state) {
    struct stat st {};
    const StateRef ref{StateAbbreviations[state], StateNames[state]};
    const std::string path =
        (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(ref);
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The states are independent: several are read at a time, the largest
// files first; each task keeps what it found.
void RunTasks(std::vector<Task>& tasks, const std::vector<Wanted>& wanted,
              const std::string& directory, const std::function<void(int, int)>& progress,
              int jobs) {
    // The order is kept apart from the tasks, which must stay in state order for Merged.
    std::vector<size_t> order(tasks.size());
    std::vector<int64_t> sizes(tasks.size());
    for (size_t t = 0; t < tasks.size(); ++t) {
        order[t] = t;
        sizes[t] = StateFileSize(directory, tasks[t].state);
    }
    // Starting with the largest keeps a long file from being begun last, with the other workers
    // idle while it is read.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::atomic<size_t> next{0};
    std::mutex mutex;
    int done = 0;
    auto work = [&] {
        // One for each worker, used again for all the tasks it draws.
        EngineState engine;
        // The atomic counter gives each number out once, so no two workers get the same task. A
        // worker stops when its number is past the end.
        for (size_t n; (n = next++) < tasks.size();) {
            const size_t t = order[n];
            Task& task = tasks[t];
            const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
            PassSink sink(task.state, wanted, task.here, sizes[t]);
            // The engine's count runs on from task to task, so a task's share is the difference.
            const int64_t before = engine.bytesRead;
            ForEachPlace(ref, directory, engine, sink);
            // Must come after the whole file has been passed through, as the later steps depend on
            // what the exact and variant names left open.
            sink.LaterSteps(ref);
            task.found = std::move(sink.found);
            task.missing = sink.missing;
            task.bytesRead = engine.bytesRead - before;
            // Guards the count and the callback: progress is called by one thread at a time and
            // sees done rise by one. A slow callback holds up the other workers here.
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            if (progress)
                progress(done, static_cast<int>(tasks.size()));
        }
    };
    // Never more workers than tasks and never fewer than one: 8 jobs for 3 tasks make 3 workers,
    // and 0 jobs make 1, which then runs in the calling thread.
    const int workers = std::max(1, std::min<int>(jobs, static_cast<int>(tasks.size())));
    if (workers == 1) {
        work();
        return;
    }
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(work);
    // All are waited for before returning, since the work refers to local variables of this
    // function.
    for (std::thread& t : threads) t.join();
}

// What the tasks found, put together in state order, place by place.
std::vector<Found> Merged(std::vector<Task>& tasks, size_t count, ResolveStats* stats) {
    // One entry for each wanted place, so that a place no task looked for still has an empty one
    // for Answer to read.
    std::vector<Found> merged(count);
    for (Task& task : tasks) {
        for (size_t i = 0; i < task.here.size(); ++i)
            for (int s = ExactStep; s < StepCount; ++s)
                for (Candidate& c : task.found[i].step[s])
                    merged[task.here[i]].step[s].push_back(std::move(c));
        if (!stats)
            continue;
        stats->bytesRead += task.bytesRead;
        if (task.missing) {
            const StateRef ref{StateAbbreviations[task.state], StateNames[task.state]};
            MatchRecord m;
            m.Kind = MatchKind::StateNotFound;
            m.State = &ref;
            // Made into text at once, because the record points to the local ref.
            stats->missingStates.push_back(MatchLine(m));
        }
    }
    if (stats)
        stats->statesRead = static_cast<int>(tasks.size());
    return merged;
}

}  // namespace

std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory, ResolveStats* stats,
                                         const std::function<void(int, int)>& progress, int jobs) {
    std::vector<Wanted> wanted;
    // The list is complete before the first task starts; the passes hold references to it.
    wanted.reserve(places.size());
    for (const PlaceInput& p : places) wanted.push_back(Prepare(p));
    std::vector<Task> tasks = TasksOf(wanted);
    RunTasks(tasks, wanted, directory, progress, jobs);
    std::vector<Found> merged = Merged(tasks, wanted.size(), stats);
    std::vector<ResolvedPlace> out;
    out.reserve(places.size());
    // Answers, places, wanted and merged all share one numbering, so answer i belongs to place i.
    for (size_t i = 0; i < places.size(); ++i) out.push_back(Answer(places[i], wanted[i], merged[i]));
    return out;
}

// Writes one row for each answer. Candidates of an ambiguous place are not listed; the JSON has
// them.
std::string ResolvedCsv(const std::vector<ResolvedPlace>& answers) {
    std::string out = "place,status,how,state,name,county,latitude,longitude,feature_id\r\n";
    for (const ResolvedPlace& a : answers) {
        out += CsvText(a.place) + "," + StatusWord(a.status) + "," + HowWord(a.how);
        if (a.status == ResolveStatus::Unique) {
            const StoredMatch& m = a.candidates[0];
            const MatchRecord v = View(m);
            const DecodedPosition p = DecodePosition(v.Position);
            out += "," + CsvText(m.State.abbreviation) + "," + CsvText(ShownName(v)) + "," +
                   CsvText(ShownCounty(v)) + "," + Number(p.Latitude, 5) + "," +
                   Number(p.Longitude, 5) + "," +
                   CsvText(m.FeatureId);
        } else {
            // Six empty columns, state to feature_id, so that these rows also have the nine
            // columns of the header.
            out += ",,,,,,";
        }
        out += "\r\n";
    }
    return out;
}

std::string ResolvedJson(const std::vector<ResolvedPlace>& answers) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ResolvedPlace& a : answers) {
        nlohmann::ordered_json o;
        o["place"] = a.place;
        o["status"] = StatusWord(a.status);
        o["how"] = HowWord(a.how);
        if (a.status == ResolveStatus::Unique) {
            // A unique place has the town's fields directly in its object, an ambiguous one has
            // them in the objects of a candidates array, and the rest have neither.
            AddPlaceFields(o, a.candidates[0]);
        } else if (a.status == ResolveStatus::Ambiguous) {
            nlohmann::ordered_json c = nlohmann::ordered_json::array();
            for (const StoredMatch& m : a.candidates) {
                nlohmann::ordered_json one;
                AddPlaceFields(one, m);
                c.push_back(one);
            }
            o["candidates"] = c;
        }
        all.push_back(o);
    }
    return all.dump(2) + "\n";
}

// Returns 2 when something fails, 0 when at least one place was answered with a town or with
// candidates, and 1 when none was.
int RunResolve(const std::string& file, const std::string& directory, const std::string& format,
               const std::string& gedcomOut, int jobs) {
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "tws-find: %s\n", why.c_str());
        return 2;
    };
    // Checked before any input is read, so that a wrong format fails at once even when the input
    // is standard input.
    if (format != "csv" && format != "json")
        return fail("resolve writes csv or json");
    std::string bytes, why;
    if (!ReadAll(file, bytes, why))
        return fail(why);
    GedcomFile gedcom;
    const bool isGedcom = LooksLikeGedcom(bytes);
    std::vector<PlaceInput> all;
    if (isGedcom) {
        // The bytes are given away here; nothing after this may read them.
        if (!ReadGedcom(std::move(bytes), gedcom, why))
            return fail(file + ": " + why);
        for (const GedcomPlace& p : gedcom.places) all.push_back({p.value, p.form});
    } else {
        if (!gedcomOut.empty())
            return fail("--gedcom-out needs a GEDCOM file (one that begins with 0 HEAD)");
        for (std::string& line : TextLines(bytes)) all.push_back({std::move(line), {}});
    }
    const std::vector<PlaceInput> places = DistinctPlaces(all);

    // A progress line, on a terminal only, once the run has taken a second.
    const bool showProgress = isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    bool shown = false;
    auto progress = [&](int done, int total) {
        if (!showProgress ||
            std::chrono::steady_clock::now() - started < std::chrono::seconds(1))
            return;
        // The carriage return writes each count over the one before, on the same line.
        std::fprintf(stderr, "\rtws-find: %zu places, %d of %d state files read", places.size(),
                     done, total);
        std::fflush(stderr);
        shown = true;
    };
    ResolveStats stats;
    const std::vector<ResolvedPlace> answers = ResolvePlaces(places, directory, &stats, progress, jobs);
    // Clears the progress line first, so that the messages about missing files do not run into it.
    if (shown)
        std::fputs("\r\033[K", stderr);
    for (const std::string& line : stats.missingStates)
        std::fprintf(stderr, "tws-find: %s\n", Utf8FromCp437(line).c_str());

    const std::string out = format == "json" ? ResolvedJson(answers) : ResolvedCsv(answers);
    // Output is buffered, so an error such as a full disk may show only at the flush; both results
    // are checked.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return fail("cannot write to standard output");

    if (!gedcomOut.empty()) {
        std::unordered_map<std::string, size_t> answerOf;
        // The texts are distinct after DistinctPlaces, so each finds its own slot.
        for (size_t i = 0; i < answers.size(); ++i) answerOf.emplace(answers[i].place, i);
        std::vector<PlacePosition> positions;
        for (size_t i = 0; i < gedcom.places.size(); ++i) {
            // Goes through all the places of the file and not the distinct ones: a place that
            // stands there three times gets its position three times. Ambiguous places and those
            // not found get none.
            const auto it = answerOf.find(TrimmedPlace(gedcom.places[i].value));
            if (it == answerOf.end() || answers[it->second].status != ResolveStatus::Unique)
                continue;
            const DecodedPosition p =
                DecodePosition(answers[it->second].candidates[0].Position);
            positions.push_back({i, p.Latitude, p.Longitude});
        }
        if (!WriteFileBeside(gedcomOut, GedcomWithPositions(gedcom, positions), file, why))
            return fail(why);
    }
    const bool any = std::any_of(answers.begin(), answers.end(), [](const ResolvedPlace& a) {
        return a.status == ResolveStatus::Unique || a.status == ResolveStatus::Ambiguous;
    });
    return any ? 0 : 1;
}

}  // namespace ts
