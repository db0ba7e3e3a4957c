#pragma once
// The rules of folding a name, as data. Everything that folds or decides
// whether folding can matter reads these tables: FoldNameInto, FoldsToItself,
// the partial search's alarm bytes (scalar and SIMD), the check whether a key
// can meet a long form, and the tests' generated names. A new rule is one
// line here.
//
// The derived tables are built at compile time, and the static_asserts below
// hold the rules to what the fast paths assume of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ts {

// A short form as a word of its own (at the start or after a blank, with or
// without a full stop after it) stands for its long form.
struct ShortForm {
    std::string_view Short;  // upper case
    std::string_view Long;
};

// One code page 437 byte that folds to other letters.
struct LetterFold {
    unsigned char Byte;
    std::string_view Letters;
};

struct FoldRules {
    static constexpr ShortForm ShortForms[] = {
        {"ST", "SAINT"}, {"STE", "SAINTE"}, {"MT", "MOUNT"}, {"FT", "FORT"}, {"PT", "POINT"},
    };
    // What a county name as typed may end in; the first that ends it is dropped.
    static constexpr std::string_view CountyWords[] = {" COUNTY", " PARISH", " BOROUGH",
                                                       " CENSUS AREA", " CO."};
    // The suffix of a place that no longer exists, as folded.
    static constexpr std::string_view Historical = " (HISTORICAL)";
    // Bytes that fold to nothing: the apostrophe and the backtick (the okina
    // and the typographic apostrophes become one when typed text is converted).
    static constexpr unsigned char Dropped[] = {'\'', '`'};
    // The letters of code page 437 that carry a mark, and the ligatures.
    static constexpr LetterFold Letters[] = {
        {0x80, "C"},  {0x81, "U"}, {0x82, "E"}, {0x83, "A"}, {0x84, "A"}, {0x85, "A"},
        {0x86, "A"},  {0x87, "C"}, {0x88, "E"}, {0x89, "E"}, {0x8A, "E"}, {0x8B, "I"},
        {0x8C, "I"},  {0x8D, "I"}, {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"},
        {0x92, "AE"}, {0x93, "O"}, {0x94, "O"}, {0x95, "O"}, {0x96, "U"}, {0x97, "U"},
        {0x98, "Y"},  {0x99, "O"}, {0x9A, "U"}, {0x9F, "F"}, {0xA0, "A"}, {0xA1, "I"},
        {0xA2, "O"},  {0xA3, "U"}, {0xA4, "N"}, {0xA5, "N"}, {0xE1, "SS"},
    };
};

// ---- Derived from the rules ------------------------------------------------

namespace fold_detail {

constexpr bool IsUpperWord(std::string_view w) {
    for (char c : w)
        if (c < 'A' || c > 'Z')
            return false;
    return !w.empty();
}

constexpr size_t ShortestShortForm() {
    size_t n = 255;
    for (const ShortForm& f : FoldRules::ShortForms) n = f.Short.size() < n ? f.Short.size() : n;
    return n;
}

constexpr size_t LongestShortForm() {
    size_t n = 0;
    for (const ShortForm& f : FoldRules::ShortForms) n = f.Short.size() > n ? f.Short.size() : n;
    return n;
}

constexpr bool ShortFormsAreWords() {
    for (const ShortForm& f : FoldRules::ShortForms)
        if (!IsUpperWord(f.Short) || !IsUpperWord(f.Long))
            return false;
    return true;
}

// The first two letters of the short forms, each pair once.
struct LetterPair {
    char First = 0, Second = 0;
};

constexpr size_t DistinctPairCount() {
    size_t n = 0;
    for (size_t i = 0; i < std::size(FoldRules::ShortForms); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j)
            seen = seen || (FoldRules::ShortForms[j].Short.substr(0, 2) ==
                            FoldRules::ShortForms[i].Short.substr(0, 2));
        n += seen ? 0 : 1;
    }
    return n;
}

template <size_t N>
constexpr std::array<LetterPair, N> DistinctPairs() {
    std::array<LetterPair, N> out{};
    size_t n = 0;
    for (size_t i = 0; i < std::size(FoldRules::ShortForms); ++i) {
        const std::string_view s = FoldRules::ShortForms[i].Short;
        bool seen = false;
        for (size_t j = 0; j < n; ++j) seen = seen || (out[j].First == s[0] && out[j].Second == s[1]);
        if (!seen)
            out[n++] = {s[0], s[1]};
    }
    return out;
}

// The short forms' beginnings grouped by their second letter: the second
// letter, and the first letters that come before it.
struct ShortFormStart {
    char Second = 0;
    char Firsts[26] = {};
    int Count = 0;
};

constexpr size_t DistinctSecondCount() {
    size_t n = 0;
    for (size_t i = 0; i < std::size(FoldRules::ShortForms); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j)
            seen = seen || FoldRules::ShortForms[j].Short[1] == FoldRules::ShortForms[i].Short[1];
        n += seen ? 0 : 1;
    }
    return n;
}

template <size_t N>
constexpr std::array<ShortFormStart, N> StartsBySecond() {
    std::array<ShortFormStart, N> out{};
    size_t n = 0;
    for (const ShortForm& f : FoldRules::ShortForms) {
        size_t g = 0;
        while (g < n && out[g].Second != f.Short[1]) ++g;
        if (g == n)
            out[n++].Second = f.Short[1];
        bool seen = false;
        for (int k = 0; k < out[g].Count; ++k) seen = seen || out[g].Firsts[k] == f.Short[0];
        if (!seen)
            out[g].Firsts[out[g].Count++] = f.Short[0];
    }
    return out;
}

// A byte that may stand third in a short form's word after its first two
// letters: a letter of a longer short form, or the full stop.
constexpr std::array<bool, 256> ThirdBytes() {
    std::array<bool, 256> out{};
    out['.'] = true;
    for (const ShortForm& f : FoldRules::ShortForms)
        if (f.Short.size() > 2) {
            const auto c = static_cast<unsigned char>(f.Short[2]);
            out[c] = out[c | 0x20] = true;
        }
    return out;
}

// A byte that may stand second in a short form, in either case.
constexpr std::array<bool, 256> SecondBytes() {
    std::array<bool, 256> out{};
    for (const ShortForm& f : FoldRules::ShortForms) {
        const auto c = static_cast<unsigned char>(f.Short[1]);
        out[c] = out[c | 0x20] = true;
    }
    return out;
}

// The bytes where the partial search raises its alarm: every byte from 0x80
// up (the folded letters are among them) and the dropped bytes.
constexpr std::array<bool, 256> AlarmBytes() {
    std::array<bool, 256> out{};
    for (int b = 0x80; b < 256; ++b) out[b] = true;
    for (unsigned char d : FoldRules::Dropped) out[d] = true;
    return out;
}

constexpr bool LettersFoldToLetters() {
    for (const LetterFold& l : FoldRules::Letters)
        if (l.Byte < 0x80 || !IsUpperWord(l.Letters))
            return false;
    return true;
}

// A 64-bit FNV-1a check of every row of FoldRules, each text with its
// length before it and each table with its number, so that no two sets of
// rules run into one stream of bytes.
struct RulesCheck {
    uint64_t Value = 0xcbf29ce484222325ULL;

    constexpr void Byte(unsigned char b) {
        Value ^= b;
        Value *= 0x100000001b3ULL;
    }
    constexpr void Text(std::string_view t) {
        Byte(static_cast<unsigned char>(t.size()));
        for (char c : t) Byte(static_cast<unsigned char>(c));
    }
};

constexpr uint64_t RulesFingerprint() {
    RulesCheck check;
    check.Byte(1);
    for (const ShortForm& f : FoldRules::ShortForms) {
        check.Text(f.Short);
        check.Text(f.Long);
    }
    check.Byte(2);
    for (std::string_view w : FoldRules::CountyWords) check.Text(w);
    check.Byte(3);
    check.Text(FoldRules::Historical);
    check.Byte(4);
    for (unsigned char d : FoldRules::Dropped) check.Byte(d);
    check.Byte(5);
    for (const LetterFold& l : FoldRules::Letters) {
        check.Byte(l.Byte);
        check.Text(l.Letters);
    }
    return check.Value;
}

}  // namespace fold_detail

// The fingerprint of the rules: a file that holds names folded by them (the
// name index, the code indexes) records it and is not used under others.
constexpr uint64_t FoldRulesFingerprint() {
    return fold_detail::RulesFingerprint();
}

// The first two letters of the short forms (upper case), each pair once:
// where a short form can begin.
inline constexpr auto ShortFormPairs =
    fold_detail::DistinctPairs<fold_detail::DistinctPairCount()>();
inline constexpr auto ShortFormStarts =
    fold_detail::StartsBySecond<fold_detail::DistinctSecondCount()>();
inline constexpr std::array<bool, 256> ShortFormSecondByte = fold_detail::SecondBytes();
inline constexpr std::array<bool, 256> ShortFormThirdByte = fold_detail::ThirdBytes();
inline constexpr std::array<bool, 256> FoldAlarmByte = fold_detail::AlarmBytes();
// A short form's word is its letters and at most a full stop.
inline constexpr int ShortestShortFormWord = static_cast<int>(fold_detail::ShortestShortForm());
inline constexpr int LongestShortFormWord = static_cast<int>(fold_detail::LongestShortForm()) + 1;

// The alarm of the partial search looks for a short form by its first two
// letters; the word scans of FoldsToItself and FoldNameInto assume short
// words of letters.
static_assert(fold_detail::ShortFormsAreWords(), "short and long forms are upper-case letters");
static_assert(ShortestShortFormWord >= 2, "the partial search finds a short form by two letters");
static_assert(LongestShortFormWord <= 8, "a short form's word is read into 8 bytes");
// The alarm bytes of the partial search are the bytes from 0x80 up and the
// dropped bytes: a letter that folds is one of the former.
static_assert(fold_detail::LettersFoldToLetters(), "folded letters are from 0x80 up");

}  // namespace ts
