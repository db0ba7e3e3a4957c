#include "search/state_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text.h"
#include "search/group_index.h"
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

// Where the key (upper case) next occurs in [from, length) of the bytes, in
// any case; length when it does not.
int FindKeyUpper(const uint8_t* text, int from, int length, std::string_view key) {
    const int k = static_cast<int>(key.size());
    const auto first = static_cast<unsigned char>(key[0]);
    const bool letter = first >= 'A' && first <= 'Z';
    const int last = length - k;  // the last place an occurrence can begin
    // The next place at or after i where the first byte stands, in each case.
    auto next = [&](int i, int byte) {
        const void* p = std::memchr(text + i, byte, last + 1 - i);
        return p ? static_cast<int>(static_cast<const uint8_t*>(p) - text) : length;
    };
    int nextUpper = -1, nextLower = letter ? -1 : length;
#if defined(__SSE2__)
    // Sixteen places at a time, by the first two bytes of the key in either
    // case; only where both stand is the rest compared.
    if (k >= 2) {
        const auto second = static_cast<unsigned char>(key[1]);
        const bool secondLetter = second >= 'A' && second <= 'Z';
        auto either = [](__m128i v, unsigned char c, bool isLetter) {
            __m128i eq = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
            if (isLetter)
                eq = _mm_or_si128(eq, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c + 32))));
            return eq;
        };
        for (; from <= last && from + 17 <= length; from += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from + 1));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(either(a, first, letter), either(b, second, secondLetter))));
            while (mask) {
                const int hit = from + __builtin_ctz(mask);
                if (hit > last)
                    return length;
                int j = 2;
                while (j < k && Up(text[hit + j]) == static_cast<unsigned char>(key[j])) ++j;
                if (j == k)
                    return hit;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (int i = from; i <= last;) {
        if (nextUpper < i)
            nextUpper = next(i, first);
        if (nextLower < i)
            nextLower = next(i, first + 32);
        const int hit = std::min(nextUpper, nextLower);
        if (hit >= length)
            return length;
        int j = 1;
        while (j < k && Up(text[hit + j]) == static_cast<unsigned char>(key[j])) ++j;
        if (j == k)
            return hit;
        i = hit + 1;
    }
    return length;
}

struct Searcher {
    const SearchQuery& q;
    const StateRef& state;
    EngineState& engine;
    MatchSink& sink;
    RecordReader reader;

    const std::string& CountyName(int number) const {
        static const std::string none;
        if (number < 1 || number >= static_cast<int>(engine.CountyTable.size()))
            return none;
        return engine.CountyTable[number];
    }

    // False once the sink has stopped the search.
    bool goOn = true;
    SideFiles side;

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

    // Types 1 and 2: skip names below the key's initial, stop after its group.
    template <typename Matches>
    void InitialGroup(Matches matches) {
        Record r;
        bool more = ReadRecord(reader, r);
        while (more && FirstByte(r.data, r.NameLength()) < q.KeyInitial)
            more = ReadRecord(reader, r);
        while (more && FirstByte(r.data, r.NameLength()) == q.KeyInitial) {
            if (matches(r))
                RecordPlace(r);
            more = ReadRecord(reader, r);
        }
    }

    template <typename Matches>
    void EveryPlace(Matches matches) {
        Record r;
        while (ReadRecord(reader, r))
            if (matches(r))
                RecordPlace(r);
    }

    // Every place whose name holds the key. The key is looked for in the
    // window as a whole, so the records between two occurrences are passed
    // over without a look at their names; the outcome is that of comparing
    // every name.
    void EveryPlaceHoldingKey(const std::string& key) {
        const int k = static_cast<int>(key.size());
        Record r;
        for (;;) {
            if (reader.loaded && reader.window) {
                const int hit = FindKeyUpper(reader.window, reader.scan, reader.windowLength, key);
                PassPlacesEndingBy(reader, hit + k - 1);
            }
            if (!ReadRecord(reader, r))
                return;
            if (ContainsKeyUpper(r.data, r.NameLength(), key))
                RecordPlace(r);
        }
    }

    template <typename Matches>
    void CountyGroup(Matches matches) {
        const int count = static_cast<int>(engine.CountyTable.size()) - 1;
        int i = 1;
        auto first = [&](int k) {
            const std::string& n = engine.CountyTable[k];
            return n.empty() ? -1 : static_cast<unsigned char>(n[0]);
        };
        while (i <= count && first(i) < q.KeyInitial) ++i;
        for (; goOn && i <= count && first(i) == q.KeyInitial; ++i)
            if (matches(engine.CountyTable[i]))
                RecordCounty(i);
    }

    void Match() {
        const std::string& key = q.SearchKey;
        switch (q.SearchType) {
            case CityExact:
                InitialGroup([&](const Record& r) {
                    return ContainsKeyUpper(r.data, r.length, key) &&
                           EqualsKeyUpper(r.data, r.NameLength(), key);
                });
                break;
            case CitySounds:
                InitialGroup([&](const Record& r) {
                    char code[4];
                    SoundexInto(r.data, r.NameLength(), code);
                    return std::memcmp(code, q.KeySoundex.data(), 4) == 0;
                });
                break;
            case CityPartial: EveryPlaceHoldingKey(key); break;
            case CountyCities: {
                int county = 0;
                for (size_t i = 1; i < engine.CountyTable.size() && county == 0; ++i)
                    if (UpperAz(engine.CountyTable[i]) == key)
                        county = static_cast<int>(i);
                if (county == 0)
                    return;
                EveryPlace([&](const Record& r) { return r.DataBytes()[0] == county; });
                break;
            }
            case CitiesNear:
                EveryPlace([&](const Record& r) {
                    return WithinRadius(r.DataBytes() + 1, q.Center, q.RadiusSquared);
                });
                break;
            case CountyExact:
                CountyGroup([&](const std::string& c) { return UpperAz(c) == key; });
                break;
            case CountySounds:
                CountyGroup([&](const std::string& c) { return Soundex(c) == q.KeySoundex; });
                break;
            case CountyPartial:
                for (size_t i = 1; goOn && i < engine.CountyTable.size(); ++i) {
                    const std::string& c = engine.CountyTable[i];
                    if (ContainsKeyUpper(reinterpret_cast<const uint8_t*>(c.data()),
                                         static_cast<int>(c.size()), key))
                        RecordCounty(static_cast<int>(i));
                }
                break;
            default: break;
        }
    }
};

int16_t Word(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// An exact or Soundex search starts at its initial's group when the index
// beside the file matches it and the bytes there are what the index says: the
// record before the group ends in a separator and begins below the initial,
// the group's first record begins at the initial or above. Otherwise the
// file is read from its first record, as without an index.
void JumpToInitialGroup(const SearchQuery& q, const std::string& path, RecordReader& reader) {
    FileSource& f = *reader.file;
    struct stat st {};
    GroupEntry e;
    if (fstat(f.fd, &st) != 0 ||
        !ReadGroupEntry(GroupIndexPath(path), st.st_size, st.st_mtime, q.KeyInitial, e) ||
        e.start <= ReaderOffset(reader))
        return;
    const int64_t length = e.start - e.previous;
    if (length < ShortestPlaceRecord || length > ShortestPlaceRecord + PlaceNameWidth ||
        e.previous < ReaderOffset(reader))
        return;
    uint8_t bytes[ShortestPlaceRecord + PlaceNameWidth + 1];
    const int want = static_cast<int>(length) + (e.start < f.length ? 1 : 0);
    if (pread(f.fd, bytes, want, e.previous) != want)
        return;
    const int nameLength = static_cast<int>(length) - ShortestPlaceRecord;
    if (bytes[nameLength] != RecordSeparator ||
        std::memchr(bytes, RecordSeparator, nameLength) != nullptr ||
        (nameLength > 0 && bytes[0] >= q.KeyInitial))
        return;
    if (e.start < f.length && (bytes[length] == RecordSeparator || bytes[length] < q.KeyInitial))
        return;
    SeekReader(reader, e.start);
}

}  // namespace

bool PlaceNameMatches(const SearchQuery& q, const uint8_t* name, int length) {
    switch (q.SearchType) {
        case CityExact:
            return FirstByte(name, length) == q.KeyInitial &&
                   EqualsKeyUpper(name, length, q.SearchKey);
        case CitySounds: {
            if (FirstByte(name, length) != q.KeyInitial)
                return false;
            char code[4];
            SoundexInto(name, length, code);
            return std::memcmp(code, q.KeySoundex.data(), 4) == 0;
        }
        case CityPartial: return ContainsKeyUpper(name, length, q.SearchKey);
        default: return false;
    }
}

void PrepareQuery(SearchQuery& q) {
    q.KeyInitial = q.SearchKey.empty() ? -1 : static_cast<unsigned char>(q.SearchKey[0]);
    q.KeySoundex = q.SearchKey.empty() ? "0000" : Soundex(q.SearchKey);
}

namespace {

std::string CaptionHead(int radius) {
    return "Cities within " + Digits(radius) + " miles of ";
}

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
    AimAt(q, std::string(latitude) + "N " + std::string(longitude) + "W", radius);
    q.ProximityCaption = CaptionHead(radius) + q.CoordinateText;
    q.HasCentrePlace = false;
}

void AimAtPlace(SearchQuery& q, const StoredMatch& place, std::string_view searchText, int radius) {
    AimAt(q, FormatCoordinates(place.Position), radius);
    q.ProximityCaption = CaptionBeforeCentre(searchText, radius) + place.State.abbreviation;
    q.HasCentrePlace = true;
    q.CentrePlace = place;
}

std::string CaptionBeforeCentre(std::string_view searchText, int radius) {
    return CaptionWithoutCentre(searchText, radius) + ", ";
}

std::string CaptionWithoutCentre(std::string_view searchText, int radius) {
    return CaptionHead(radius) + std::string(searchText);
}

bool SearchStateFile(const SearchQuery& q, const StateRef& state, const std::string& directory,
                     EngineState& engine, MatchSink& sink) {
    FileSource& f = engine.file;
    const std::string path =
        (directory.empty() ? std::string(".") : directory) + "/" + StateFileName(state);
    auto notFound = [&] {
        MatchRecord m;
        m.Kind = MatchKind::StateNotFound;
        m.State = &state;
        return sink.Matched(m);
    };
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
    const int16_t countyCount = got >= 2 ? Word(header) : 0;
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
    f.blockSize = wholeFile ? 256 * 1024 : WindowSize;
    Searcher s{q, state, engine, sink, {}, true, {}};
    StartReader(s.reader, f);
    s.reader.mode = ReaderMode::CountyName;
    engine.CountyTable.assign(1, std::string());
    for (int i = 1; i <= countyCount; ++i) {
        Record r;
        if (!ReadRecord(s.reader, r)) {
            engine.CountyTable.assign(1, std::string());
            return notFound();
        }
        engine.CountyTable.emplace_back(reinterpret_cast<const char*>(r.data), r.length);
    }
    s.reader.mode = ReaderMode::Place;
    OpenSideFiles(s.side, path, f.length, header, engine.CountyTable);
    if (q.SearchType == CityExact || q.SearchType == CitySounds)
        JumpToInitialGroup(q, path, s.reader);
    s.Match();
    s.goOn = s.goOn && SearchVariants(q, state, s.side, f.fd, engine.CountyTable, sink);
    return s.goOn;
}

}  // namespace ts
