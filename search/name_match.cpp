#include "search/name_match.h"

#include <algorithm>
#include <cstring>

#include "names/name_fold.h"
#include "search/search_type_info.h"
#include "names/soundex.h"

namespace ts {

namespace {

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

bool ShareCode(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (x == y)
                return true;
    return false;
}

}  // namespace

void FoldStoredName(int type, const uint8_t* name, int length, std::string& out) {
    FoldNameInto(name, length, out);
    if (InfoOf(type).DropsHistorical)
        DropHistorical(out);
    // A stored county name without its county word too, as the typed one
    // ("Jeffersón Parish" is the county Jefferson Parish): both sides alike.
    if (InfoOf(type).DropsCountyWord)
        DropCountyWord(out);
}

// The match rule of every name search: the comparison of the bytes as the
// plain search makes it, or the comparison of the folded names.
bool NameMatchesInto(const SearchQuery& q, const uint8_t* name, int length, std::string& folded) {
    const std::string& key = q.SearchKey;
    const SearchTypeInfo& type = InfoOf(q.SearchType);
    const bool partial = type.Rule == NameRule::Partial;
    const bool sounds = type.Rule == NameRule::SoundsLike;
    if (partial) {
        if (ContainsKeyUpper(name, length, key))
            return true;
    } else if (sounds) {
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
    // (A county table is small: its names are always folded, county word and all.)
    if (q.KeyFoldsToItself && (!sounds || q.Scheme == SoundexScheme::Classic) &&
        !type.DropsCountyWord && FoldsToItself(name, length, type.DropsHistorical))
        return false;
    FoldStoredName(q.SearchType, name, length, folded);
    if (partial)
        return folded.find(q.FoldedKey) != std::string::npos;
    if (sounds) {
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

std::string FoldedKeyFor(int searchType, std::string_view key) {
    const SearchTypeInfo& type = InfoOf(searchType);
    std::string folded = FoldName(key);
    if (type.DropsHistorical)
        DropHistorical(folded);
    if (type.DropsCountyWord)
        DropCountyWord(folded);
    return folded;
}

bool PlaceNameMatches(const SearchQuery& q, const uint8_t* name, int length) {
    const SearchTypeInfo& type = InfoOf(q.SearchType);
    if (type.Subject != SearchSubject::PlaceNames)
        return false;
    // As the groups the search reads: a name whose first byte none of them
    // holds is not compared (Daitch-Mokotoff and partial searches read all).
    if (ReadsGroupsUnder(type, q.Scheme)) {
        const std::vector<int> initials = CandidateInitials(q);
        if (!std::binary_search(initials.begin(), initials.end(), FirstByte(name, length)))
            return false;
    }
    std::string folded;
    return NameMatchesInto(q, name, length, folded);
}

void PrepareQuery(SearchQuery& q) {
    // A name longer than its column was cut so by the builder: the key too,
    // and the blanks the cut leaves at its end.
    const SearchSubject subject = InfoOf(q.SearchType).Subject;
    const size_t column = subject == SearchSubject::PlaceNames    ? PlaceNameWidth
                          : subject == SearchSubject::CountyNames ? CountyNameWidth
                                                                  : q.SearchKey.size();
    if (q.SearchKey.size() > column) {
        q.SearchKey.resize(column);
        while (!q.SearchKey.empty() && q.SearchKey.back() == ' ') q.SearchKey.pop_back();
    }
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

}  // namespace ts
