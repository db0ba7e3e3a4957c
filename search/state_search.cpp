#include "search/state_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/simd.h"

#include "common/text.h"
#include "search/group_index.h"
#include "search/name_fold.h"
#include "search/side_files.h"
#include "search/soundex.h"

namespace ts {

namespace {

inline unsigned char Up(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// First byte of a name as stored; an empty name counts as -1.
inline int FirstByte(const uint8_t* name, int length) {
    return length > 0 ? name[0] : -1;
}

bool EqualsKeyUpper(const uint8_t* name, int length, std::string_view key) {
    if (static_cast<size_t>(length) != key.size())
        return false;
    for (int i = 0; i < length; ++i)
        if (Up(name[i]) != static_cast<unsigned char>(key[i]))
            return false;
    return true;
}

// The key (upper case) anywhere in the upper-cased bytes.
bool ContainsKeyUpper(const uint8_t* text, int length, std::string_view key) {
    const int k = static_cast<int>(key.size());
    if (k == 0)
        return true;
    if (k > length)
        return false;
    const auto first = static_cast<unsigned char>(key[0]);
    const bool firstIsLetter = first >= 'A' && first <= 'Z';
    const int lowerFirst = firstIsLetter ? first + 32 : first;
    for (int i = 0; i + k <= length;) {
        // Jump to the next byte that can begin the key, in either case.
        const void* a = std::memchr(text + i, first, length - k + 1 - i);
        const void* b =
            firstIsLetter ? std::memchr(text + i, lowerFirst, length - k + 1 - i) : nullptr;
        const uint8_t* hit = static_cast<const uint8_t*>(a);
        if (!hit || (b && b < a))
            hit = static_cast<const uint8_t*>(b);
        if (!hit)
            return false;
        i = static_cast<int>(hit - text);
        int j = 1;
        while (j < k && Up(text[i + j]) == static_cast<unsigned char>(key[j])) ++j;
        if (j == k)
            return true;
        ++i;
    }
    return false;
}

bool IsPartial(int type) {
    return type == CityPartial || type == CountyPartial;
}
bool IsSounds(int type) {
    return type == CitySounds || type == CountySounds;
}
bool IsCountyType(int type) {
    return type == CountyCities || type == CountyExact || type == CountySounds ||
           type == CountyPartial;
}

// The folded form of a stored name as the SearchType compares it.
void FoldStoredName(int type, const uint8_t* name, int length, std::string& out) {
    FoldNameInto(name, length, out);
    if (type == CityExact || type == CitySounds)
        DropHistorical(out);
}

bool ShareCode(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (x == y)
                return true;
    return false;
}

// The match rule of every name search: the comparison of the bytes as the
// plain search makes it, or the comparison of the folded names.
bool NameMatchesInto(const SearchQuery& q, const uint8_t* name, int length, std::string& folded) {
    const std::string& key = q.SearchKey;
    const int type = q.SearchType;
    if (IsPartial(type)) {
        if (ContainsKeyUpper(name, length, key))
            return true;
    } else if (IsSounds(type)) {
        if (q.Scheme == SoundexScheme::Classic && length > 0 && q.KeySoundex.size() == 4) {
            char code[4];
            SoundexInto(name, length, code);
            if (std::memcmp(code, q.KeySoundex.data(), 4) == 0)
                return true;
        }
    } else if (EqualsKeyUpper(name, length, key)) {
        return true;
    }
    if (q.FoldedKey.empty())
        return false;
    // Folding a name that folds to itself against a key that does cannot
    // change the answer the bytes gave (for the sound codes, only the
    // classic code is compared on the bytes).
    if (q.KeyFoldsToItself && (!IsSounds(type) || q.Scheme == SoundexScheme::Classic) &&
        FoldsToItself(name, length, type == CityExact || type == CitySounds))
        return false;
    FoldStoredName(type, name, length, folded);
    if (IsPartial(type))
        return folded.find(q.FoldedKey) != std::string::npos;
    if (IsSounds(type)) {
        if (folded.empty())
            return false;
        if (q.Scheme == SoundexScheme::Classic) {
            char code[4];
            SoundexInto(reinterpret_cast<const unsigned char*>(folded.data()),
                        static_cast<int>(folded.size()), code);
            return !q.FoldedCodes.empty() && q.FoldedCodes[0].compare(0, 4, code, 4) == 0;
        }
        return ShareCode(SoundCodes(q.Scheme, folded), q.FoldedCodes);
    }
    return folded == q.FoldedKey;
}

// The first bytes of names an exact or sounds-like search has to look at, in
// increasing order: the key's own initial, and every byte whose folded form
// begins with the folded key's initial or is empty (an apostrophe first).
// Lower-case letters stay out: those names are sorted apart, and the plain
// search never finds them either.
std::vector<int> CandidateInitials(const SearchQuery& q) {
    std::vector<int> out;
    if (q.KeyInitial >= 0)
        out.push_back(q.KeyInitial);
    if (!q.FoldedKey.empty()) {
        const char first = q.FoldedKey[0];
        for (int b = 0; b < 255; ++b) {
            if (b >= 'a' && b <= 'z')
                continue;
            const std::string_view f = FoldedByte(static_cast<unsigned char>(b));
            if (f.empty() || f[0] == first)
                out.push_back(b);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Which bytes of a window at or after from are name bytes: not a separator
// and not one of the 7 data bytes after it. from is where a record begins;
// what lies before it (records read, county names) is no name byte.
void NameBytes(const RecordReader& r, int from, uint64_t mask[WindowSize / 64]) {
    const int n = r.windowLength;
    const int words = (n + 63) / 64;
    // When no two 0xFF bytes from `from` on stand within 7 bytes of each
    // other, each is a separator and the data bytes follow from the bits:
    // within a word by shifts, into the next word as a run of low bits.
    auto within = [](uint64_t sep) {  // sep's bits shifted by 1 to 7
        uint64_t x = (sep << 1) | (sep << 2);
        x |= x << 2;
        return x | (x << 3);
    };
    auto spill = [](uint64_t sep) {  // the bits shifted past the word's end
        uint64_t top = sep >> 57;
        top |= top >> 1;
        top |= top >> 2;
        return top | (top >> 4);
    };
    const int first = std::min(from >> 6, words);
    for (int w = 0; w < first; ++w) mask[w] = 0;
    uint64_t carry = 0, crowded = 0;
    for (int w = first; w < words; ++w) {
        const uint64_t before = w == first ? ~(~0ULL << (from & 63)) : 0;
        const uint64_t sep = r.separators[w] & ~before;
        const uint64_t data = within(sep) | carry;
        crowded |= data & sep;
        carry = spill(sep);
        mask[w] = ~(sep | data | before);
    }
    if (words > 0 && n < words * 64)
        mask[words - 1] &= (1ULL << (n - (words - 1) * 64)) - 1;
    if (words < WindowSize / 64)
        mask[words] = 0;
    if (crowded) {
        // A 0xFF among the data bytes: record by record.
        for (int w = 0; w < words; ++w) mask[w] = 0;
        for (int i = from; i < n;) {
            if (r.window[i] == RecordSeparator) {
                i += 8;
                continue;
            }
            mask[i >> 6] |= 1ULL << (i & 63);
            ++i;
        }
    }
}

inline bool IsNameByte(const uint64_t* mask, int i) {
    return (mask[i >> 6] >> (i & 63)) & 1;
}

// Where a name could match only in folded form: a byte that folding changes,
// or the beginning of a short form (S, M, F or P, then T, at the name's start
// or after a blank, followed by the name's end, a full stop, a blank or E).
// The check is loose on purpose: a false alarm costs one folded comparison.
inline bool FoldAlarm(const uint8_t* text, int i, int length, bool shortForms,
                      const uint64_t* mask) {
    if (!IsNameByte(mask, i))
        return false;
    const uint8_t c = text[i];
    if (c >= 0x80 || c == '\'' || c == '`')
        return true;
    const uint8_t l = c | 0x20;
    if (!shortForms || (l != 's' && l != 'm' && l != 'f' && l != 'p') || i + 1 >= length ||
        (text[i + 1] | 0x20) != 't')
        return false;
    const bool wordStart = i == 0 || text[i - 1] == ' ' || !IsNameByte(mask, i - 1);
    if (!wordStart)
        return false;
    if (i + 2 >= length)
        return true;
    const uint8_t after = text[i + 2];
    return after == RecordSeparator || after == '.' || after == ' ' || (after | 0x20) == 'e';
}

// Whether a folded key can meet a short form written out: it shares letters
// with SAINT, SAINTE, MOUNT, FORT or POINT at some alignment, beyond ending
// in the long form's first letter (which the short form begins with too).
// When it cannot, a short form changes nothing the key can find.
bool KeyMeetsLongForms(std::string_view key) {
    const int k = static_cast<int>(key.size());
    for (std::string_view form : {"SAINT", "SAINTE", "MOUNT", "FORT", "POINT"}) {
        const int n = static_cast<int>(form.size());
        // The form starts at offset d of the key (d may be negative).
        for (int d = -(n - 1); d <= k - 1; ++d) {
            const int lo = std::max(0, d), hi = std::min(k, d + n);
            if (hi <= lo || (hi - lo == 1 && lo == k - 1 && lo == d))
                continue;
            bool agree = true;
            for (int i = lo; i < hi && agree; ++i) agree = key[i] == form[i - d];
            if (agree)
                return true;
        }
    }
    return false;
}

inline bool KeyAt(const uint8_t* text, int i, int length, std::string_view key) {
    const int k = static_cast<int>(key.size());
    if (k == 0 || i + k > length)
        return false;
    for (int j = 0; j < k; ++j)
        if (Up(text[i + j]) != static_cast<unsigned char>(key[j]))
            return false;
    return true;
}

#if TOWNSCOPE_SSE2
// One key byte in either case: letters compare with the case bit set, other
// bytes as they are.
struct EitherCase {
    __m128i caseBit, value;
    explicit EitherCase(unsigned char c) {
        const unsigned char l = c | 0x20;
        const bool letter = l >= 'a' && l <= 'z';
        caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
        value = _mm_set1_epi8(static_cast<char>(letter ? l : c));
    }
    __m128i In(__m128i v) const { return _mm_cmpeq_epi8(_mm_or_si128(v, caseBit), value); }
};

// The whole 64-byte words of FindPartialCandidate, made once for each way
// of the folded key and the short forms, so that the loop tests neither:
// the candidate, or -1 with from moved to the bytes left after the words.
template <bool Second, bool ShortForms>
int PartialCandidateInWords(const uint8_t* text, int& from, int length, std::string_view key,
                            std::string_view folded, const uint64_t* mask) {
    const EitherCase k0(key[0]), k1(key[1]);
    const EitherCase f0(Second ? folded[0] : 0), f1(Second ? folded[1] : 0);
    const EitherCase tee('t');
    const __m128i lower = _mm_set1_epi8(0x20), apostrophe = _mm_set1_epi8('\''),
                  backtick = _mm_set1_epi8('`'), s = _mm_set1_epi8('s'), m = _mm_set1_epi8('m'),
                  f = _mm_set1_epi8('f'), p = _mm_set1_epi8('p');
    // The bits of 16 bytes a where a key begins or an alarm stands; b holds
    // the bytes after those of a.
    auto chunk = [&](__m128i a, __m128i b) {
        __m128i hits = _mm_and_si128(k0.In(a), k1.In(b));
        if constexpr (Second)
            hits = _mm_or_si128(hits, _mm_and_si128(f0.In(a), f1.In(b)));
        // Apostrophes and backticks compare to all ones: with the bytes
        // from 0x80 up, one mask of the high bits gives them all.
        hits = _mm_or_si128(hits, _mm_or_si128(a, _mm_or_si128(_mm_cmpeq_epi8(a, apostrophe),
                                                               _mm_cmpeq_epi8(a, backtick))));
        if constexpr (ShortForms) {
            const __m128i l = _mm_or_si128(a, lower);
            const __m128i smfp =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(l, s), _mm_cmpeq_epi8(l, m)),
                             _mm_or_si128(_mm_cmpeq_epi8(l, f), _mm_cmpeq_epi8(l, p)));
            hits = _mm_or_si128(hits, _mm_and_si128(smfp, tee.In(b)));
        }
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits)));
    };
    auto load = [](const uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    int w = from >> 6;
    uint64_t fromBits = ~0ULL << (from & 63);
    for (; w * 64 + 64 <= length; ++w, fromBits = ~0ULL) {
        const uint64_t names = mask[w] & fromBits;
        if (names == 0)
            continue;
        const uint8_t* word = text + w * 64;
        const __m128i a0 = load(word), a1 = load(word + 16), a2 = load(word + 32),
                      a3 = load(word + 48);
        // The last 16 bytes' next bytes: the byte after the word, or none
        // (a zero, which no key byte and no 't' is) at the window's end.
        const __m128i b3 = w * 64 + 64 < length ? load(word + 49) : _mm_srli_si128(a3, 1);
        uint64_t bits = chunk(a0, load(word + 1)) | chunk(a1, load(word + 17)) << 16 |
                        chunk(a2, load(word + 33)) << 32 | chunk(a3, b3) << 48;
        bits &= names;
        while (bits) {
            const int i = w * 64 + __builtin_ctzll(bits);
            if (KeyAt(text, i, length, key) || (Second && KeyAt(text, i, length, folded)) ||
                FoldAlarm(text, i, length, ShortForms, mask))
                return i;
            bits &= bits - 1;
        }
    }
    from = std::max(from, w * 64);
    return -1;
}
#endif

// The first place at or after from where a record can match a partial
// search: the key, the folded key (when it differs) or a fold alarm; length
// when there is none. Both keys are at least 2 bytes long. The window is
// looked at 64 bytes a word, as the name-byte mask is laid out: a key or an
// alarm that is no name byte (a data byte that looks like an accent, say)
// is dropped by one AND, so only name bytes are looked at one by one.
int FindPartialCandidate(const uint8_t* text, int from, int length, std::string_view key,
                         std::string_view folded, bool shortForms, const uint64_t* mask) {
    const bool second = !folded.empty() && folded != key;
#if TOWNSCOPE_SSE2
    auto words = second ? (shortForms ? PartialCandidateInWords<true, true>
                                      : PartialCandidateInWords<true, false>)
                        : (shortForms ? PartialCandidateInWords<false, true>
                                      : PartialCandidateInWords<false, false>);
    const int found = words(text, from, length, key, folded, mask);
    if (found >= 0)
        return found;
#endif
    for (int i = from; i < length; ++i)
        if (KeyAt(text, i, length, key) || (second && KeyAt(text, i, length, folded)) ||
            FoldAlarm(text, i, length, shortForms, mask))
            return i;
    return length;
}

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

    void RecordPlace(const Record& r) {
        const uint8_t* data = r.DataBytes();
        MatchRecord m;
        m.Kind = MatchKind::Place;
        m.State = &state;
        m.Name = std::string_view(reinterpret_cast<const char*>(r.data), r.NameLength());
        m.County = CountyName(data[0]);
        m.Position = data + 1;
        AddSideFacts(side, ReaderOffset(reader) - r.length, r.data, r.length, m);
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

    // Every place whose name holds the key, as is or folded. The key, the
    // folded key and the bytes where only a folded name can match are looked
    // for in the window as a whole, so the records between two such places
    // are passed over without a look at their names; the outcome is that of
    // comparing every name.
    void EveryPlaceHoldingKey() {
        const std::string& key = q.SearchKey;
        const std::string& fk = q.FoldedKey;
        if (key.size() < 2 || (!fk.empty() && fk.size() < 2)) {
            EveryPlace([&](const Record& r) { return PlaceMatches(r); });
            return;
        }
        const bool shortForms = KeyMeetsLongForms(fk.empty() ? key : fk) || KeyMeetsLongForms(key);
        uint64_t mask[WindowSize / 64];
        const uint8_t* maskWindow = nullptr;
        int64_t maskBytesLeft = -1;
        Record r;
        for (;;) {
            if (reader.loaded && reader.window) {
                if (reader.window != maskWindow || reader.bytesLeft != maskBytesLeft) {
                    NameBytes(reader, reader.scan, mask);
                    maskWindow = reader.window;
                    maskBytesLeft = reader.bytesLeft;
                }
                PassPlacesEndingBy(reader,
                                   FindPartialCandidate(reader.window, reader.scan,
                                                        reader.windowLength, key, fk, shortForms, mask));
            }
            if (!ReadRecord(reader, r))
                return;
            if (PlaceMatches(r))
                RecordPlace(r);
        }
    }

    bool CountyMatches(const std::string& c) {
        return NameMatchesInto(q, reinterpret_cast<const uint8_t*>(c.data()),
                               static_cast<int>(c.size()), folded);
    }

    // Types 6 and 7: the county table's group of each candidate initial.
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

    void Match() {
        // Daitch-Mokotoff codes do not keep the first letter: no group holds
        // all the names that sound like the key.
        const bool everyName = q.Scheme == SoundexScheme::DaitchMokotoff;
        switch (q.SearchType) {
            case CityExact:
                InitialGroups(CandidateInitials(q), [&](const Record& r) { return PlaceMatches(r); });
                break;
            case CitySounds:
                if (everyName)
                    EveryPlace([&](const Record& r) { return PlaceMatches(r); });
                else
                    InitialGroups(CandidateInitials(q),
                                  [&](const Record& r) { return PlaceMatches(r); });
                break;
            case CityPartial: EveryPlaceHoldingKey(); break;
            case CountyCities: {
                int county = 0;
                for (size_t i = 1; i < engine.CountyTable.size() && county == 0; ++i)
                    if (CountyMatches(engine.CountyTable[i]))
                        county = static_cast<int>(i);
                if (county == 0)
                    return;
                EveryPlace([&](const Record& r) { return r.DataBytes()[0] == county; });
                break;
            }
            case CitiesNear:
                EveryPlace([&](const Record& r) {
                    return WithinRadius(r.DataBytes() + 1, q.Center, q.Box, q.RadiusSquared);
                });
                break;
            case CountyExact: CountyGroups(CandidateInitials(q)); break;
            case CountySounds:
                if (everyName)
                    EveryCounty();
                else
                    CountyGroups(CandidateInitials(q));
                break;
            case CountyPartial: EveryCounty(); break;
            default: break;
        }
    }
};

int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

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

std::string FoldedKeyFor(int searchType, std::string_view key) {
    std::string folded = FoldName(key);
    if (searchType == CityExact || searchType == CitySounds)
        DropHistorical(folded);
    if (IsCountyType(searchType))
        DropCountyWord(folded);
    return folded;
}

bool PlaceNameMatches(const SearchQuery& q, const uint8_t* name, int length) {
    if (q.SearchType != CityExact && q.SearchType != CitySounds && q.SearchType != CityPartial)
        return false;
    // As the groups the search reads: a name whose first byte none of them
    // holds is not compared (Daitch-Mokotoff and partial searches read all).
    const bool everyName = q.SearchType == CityPartial ||
                           (q.SearchType == CitySounds && q.Scheme == SoundexScheme::DaitchMokotoff);
    if (!everyName) {
        const std::vector<int> initials = CandidateInitials(q);
        if (!std::binary_search(initials.begin(), initials.end(), FirstByte(name, length)))
            return false;
    }
    std::string folded;
    return NameMatchesInto(q, name, length, folded);
}

void PrepareQuery(SearchQuery& q) {
    q.KeyInitial = q.SearchKey.empty() ? -1 : static_cast<unsigned char>(q.SearchKey[0]);
    q.KeySoundex = q.SearchKey.empty() ? "0000" : Soundex(q.SearchKey);
    q.FoldedKey = FoldedKeyFor(q.SearchType, q.SearchKey);
    q.KeyFoldsToItself = q.FoldedKey == q.SearchKey;
    q.FoldedCodes.clear();
    if (!q.FoldedKey.empty())
        q.FoldedCodes = SoundCodes(q.Scheme, q.FoldedKey);
}

bool NameMatches(const SearchQuery& q, std::string_view name) {
    std::string folded;
    return NameMatchesInto(q, reinterpret_cast<const uint8_t*>(name.data()),
                           static_cast<int>(name.size()), folded);
}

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

bool ReadCountyTable(RecordReader& reader, int count, std::vector<std::string>& table) {
    reader.mode = ReaderMode::CountyName;
    table.assign(1, std::string());
    for (int i = 1; i <= count; ++i) {
        Record r;
        if (!ReadRecord(reader, r)) {
            table.assign(1, std::string());
            return false;
        }
        table.emplace_back(reinterpret_cast<const char*>(r.data), r.length);
    }
    reader.mode = ReaderMode::Place;
    return true;
}

bool MatchSink::Missing(const StateRef& state) {
    MatchRecord m;
    m.Kind = MatchKind::StateNotFound;
    m.State = &state;
    return Matched(m);
}

bool SearchStateFile(const SearchQuery& q, const StateRef& state, const std::string& directory,
                     EngineState& engine, MatchSink& sink) {
    FileSource& f = engine.file;
    const std::string path =
        (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(state);
    auto notFound = [&] { return sink.Missing(state); };
    if (!OpenSource(f, path))
        return notFound();
    OpenForScope open{f};
    struct Measured {
        EngineState& e;
        ~Measured() {
            e.bytesRead += e.file.bytesFetched;
            e.file.bytesFetched = 0;
        }
    } measured{engine};

    uint8_t header[HeaderSize] = {};
    const int got = ReadBytes(f, header, HeaderSize);
    const int countyCount = got >= 2 ? CountyCountOf(static_cast<uint16_t>(Word(header))) : 0;
    if (got < 2 || countyCount == 0)
        return notFound();
    StateLimits limits{Word(header + 2), Word(header + 4), Word(header + 6), Word(header + 8)};
    if (q.SearchType == CitiesNear && !BoxOverlaps(q.Box, limits))
        return true;
    // A negative count, or fewer names than the count, is a damaged file.
    if (countyCount < 0)
        return notFound();
    // Searches that read the whole file take it in large blocks; the others
    // stop early and read window by window.
    const bool wholeFile =
        q.SearchType == CityPartial || q.SearchType == CountyCities || q.SearchType == CitiesNear;
    // A small file is read whole at once: a system call costs more than its bytes.
    f.blockSize = wholeFile ? LargeBlock : WindowSize;
    if (f.length <= SmallFile)
        f.blockSize = std::max<int64_t>(f.length, WindowSize);
    Searcher s{q, state, engine, sink, path, {}, {}};
    StartReader(s.reader, f);
    if (!ReadCountyTable(s.reader, countyCount, engine.CountyTable))
        return notFound();
    OpenSideFiles(s.side, path, f.length, header, engine.CountyTable);
    s.side.factsWanted = q.WantsFeatureFacts;
    s.Match();
    s.goOn = s.goOn && SearchVariants(q, state, s.side, f.fd, engine.CountyTable, sink);
    return s.goOn;
}

}  // namespace ts
