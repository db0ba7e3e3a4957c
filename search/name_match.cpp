#include "search/name_match.h"

#include <algorithm>
#include <cstring>

#include "search/name_fold.h"
#include "search/soundex.h"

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
    if (type == CityExact || type == CitySounds)
        DropHistorical(out);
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

}  // namespace ts
