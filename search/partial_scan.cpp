#include "search/partial_scan.h"

#include <algorithm>

#include "common/simd.h"
#include "names/fold_rules.h"
#include "search/name_match.h"

namespace ts {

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

namespace {

inline bool IsNameByte(const uint64_t* mask, int i) {
    return (mask[i >> 6] >> (i & 63)) & 1;
}

// Whether two bytes, in either case, are the first two letters of a short form.
inline bool ShortFormBegins(uint8_t first, uint8_t second) {
    for (const auto& pair : ShortFormPairs)
        if ((first | 0x20) == (pair.First | 0x20) && (second | 0x20) == (pair.Second | 0x20))
            return true;
    return false;
}

// Where a name could match only in folded form: an alarm byte of FoldRules,
// or the beginning of a short form (its first two letters at the name's
// start or after a blank, followed by the name's end, a blank, a full stop
// or a third letter of a short form). The check is loose on purpose: a false
// alarm costs one folded comparison.
inline bool FoldAlarm(const uint8_t* text, int i, int length, bool shortForms,
                      const uint64_t* mask) {
    if (!IsNameByte(mask, i))
        return false;
    const uint8_t c = text[i];
    if (FoldAlarmByte[c])
        return true;
    if (!shortForms || i + 1 >= length || !ShortFormBegins(c, text[i + 1]))
        return false;
    const bool wordStart = i == 0 || text[i - 1] == ' ' || !IsNameByte(mask, i - 1);
    if (!wordStart)
        return false;
    if (i + 2 >= length)
        return true;
    const uint8_t after = text[i + 2];
    return after == RecordSeparator || after == ' ' || ShortFormThirdByte[after];
}

}  // namespace

// Whether a folded key can meet a short form written out: it shares letters
// with a long form of FoldRules at some alignment, beyond ending in the long
// form's first letter where the short form begins with that letter too.
// When it cannot, a short form changes nothing the key can find.
bool KeyMeetsLongForms(std::string_view key) {
    const int k = static_cast<int>(key.size());
    for (const ShortForm& rule : FoldRules::ShortForms) {
        const std::string_view form = rule.Long;
        const int n = static_cast<int>(form.size());
        const bool sameFirst = rule.Short[0] == form[0];
        // The form starts at offset d of the key (d may be negative).
        for (int d = -(n - 1); d <= k - 1; ++d) {
            const int lo = std::max(0, d), hi = std::min(k, d + n);
            if (hi <= lo || (sameFirst && hi - lo == 1 && lo == k - 1 && lo == d))
                continue;
            bool agree = true;
            for (int i = lo; i < hi && agree; ++i) agree = key[i] == form[i - d];
            if (agree)
                return true;
        }
    }
    return false;
}

namespace {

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

// The bytes of the key and the alarms as 16-byte compares, made once for
// each way of the folded key and the short forms, so that the loop over the
// words tests neither.
template <bool Second, bool ShortForms>
struct CandidateBytes {
    // The short forms' first letters (lower case), by their second letter.
    struct Start {
        EitherCase second{0};
        __m128i firsts[26];
        int count = 0;
    };
    EitherCase k0, k1, f0, f1;
    __m128i lower = _mm_set1_epi8(0x20);
    __m128i dropped[std::size(FoldRules::Dropped)];
    Start starts[ShortFormStarts.size()];

    CandidateBytes(std::string_view key, std::string_view folded)
        : k0(key[0]), k1(key[1]), f0(Second ? folded[0] : 0), f1(Second ? folded[1] : 0) {
        for (size_t d = 0; d < std::size(FoldRules::Dropped); ++d)
            dropped[d] = _mm_set1_epi8(static_cast<char>(FoldRules::Dropped[d]));
        for (size_t g = 0; g < ShortFormStarts.size(); ++g) {
            starts[g].second = EitherCase(static_cast<unsigned char>(ShortFormStarts[g].Second));
            starts[g].count = ShortFormStarts[g].Count;
            for (int k = 0; k < starts[g].count; ++k)
                starts[g].firsts[k] =
                    _mm_set1_epi8(static_cast<char>(ShortFormStarts[g].Firsts[k] | 0x20));
        }
    }

    // The bits of 16 bytes a where a key begins or an alarm stands; b holds
    // the bytes after those of a.
    uint64_t Chunk(__m128i a, __m128i b) const {
        __m128i hits = _mm_and_si128(k0.In(a), k1.In(b));
        if constexpr (Second)
            hits = _mm_or_si128(hits, _mm_and_si128(f0.In(a), f1.In(b)));
        // The dropped bytes compare to all ones: with the bytes from 0x80
        // up, one mask of the high bits gives every alarm byte.
        __m128i alarms = a;
        for (const __m128i& d : dropped) alarms = _mm_or_si128(alarms, _mm_cmpeq_epi8(a, d));
        hits = _mm_or_si128(hits, alarms);
        if constexpr (ShortForms) {
            const __m128i l = _mm_or_si128(a, lower);
            for (const Start& g : starts) {
                __m128i firsts = _mm_cmpeq_epi8(l, g.firsts[0]);
                for (int k = 1; k < g.count; ++k)
                    firsts = _mm_or_si128(firsts, _mm_cmpeq_epi8(l, g.firsts[k]));
                hits = _mm_or_si128(hits, _mm_and_si128(firsts, g.second.In(b)));
            }
        }
        return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hits)));
    }

    // The bits of the 64 bytes of a word; last when no byte follows it in
    // the window.
    uint64_t Word(const uint8_t* word, bool last) const {
        auto load = [](const uint8_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        const __m128i a0 = load(word), a1 = load(word + 16), a2 = load(word + 32),
                      a3 = load(word + 48);
        // The last 16 bytes' next bytes: the byte after the word, or none
        // (a zero, which no key byte and no short form's letter is) at the
        // window's end.
        const __m128i b3 = last ? _mm_srli_si128(a3, 1) : load(word + 49);
        return Chunk(a0, load(word + 1)) | Chunk(a1, load(word + 17)) << 16 |
               Chunk(a2, load(word + 33)) << 32 | Chunk(a3, b3) << 48;
    }
};

// The whole 64-byte words of FindPartialCandidate: the candidate, or -1
// with from moved to the bytes left after the words.
template <bool Second, bool ShortForms>
int PartialCandidateInWords(const uint8_t* text, int& from, int length, std::string_view key,
                            std::string_view folded, const uint64_t* mask) {
    const CandidateBytes<Second, ShortForms> bytes(key, folded);
    int w = from >> 6;
    uint64_t fromBits = ~0ULL << (from & 63);
    for (; w * 64 + 64 <= length; ++w, fromBits = ~0ULL) {
        const uint64_t names = mask[w] & fromBits;
        if (names == 0)
            continue;
        uint64_t bits = bytes.Word(text + w * 64, w * 64 + 64 >= length) & names;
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

}  // namespace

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

}  // namespace ts
