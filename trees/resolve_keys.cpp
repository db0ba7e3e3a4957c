// The keys the resolver compares by: the per-record hash of a pass, the
// letters a name holds, its sound codes under each scheme, the tight form of
// exact names, a county's key, a record's position in degrees; and the one
// comparison form of every name, with the likeness of two names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "names/name_fold.h"
#include "names/phonetic.h"
#include "names/soundex.h"
#include "records/position.h"
#include "trees/resolve_parts.h"

namespace ts {
namespace resolving {

// Turns names and counties into the values the resolver matches by, so that a pass can compare
// hashes, bit masks and short codes before whole strings. ComparisonFormInto comes first: the pass
// makes a record's tight form, sound codes and letter mask from its result, and CountyKey applies
// it to the core of a county's name. Both sides of a comparison must go through the same steps, or
// equal names no longer meet. No state is kept between calls.
uint64_t KeyHash(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    // The last 0 to 7 bytes are padded with zeros; the length in the seed tells that padding from
    // real zero bytes. Different names can still collide, so the exact step compares the strings
    // too.
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

uint64_t LetterMask(std::string_view s) {
    uint64_t m = 0;
    // A to Z take bits 0 to 25, other bytes share 26 to 63: a blank (32) sets bit 58. Sharing can
    // only hide a difference, so the near-miss filter on differing bits drops no true match.
    for (unsigned char c : s) m |= uint64_t{1} << (c >= 'A' && c <= 'Z' ? c - 'A' : 26 + c % 38);
    return m;
}

namespace {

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
    // Zeroed first, since a code shorter than four characters fills only part of it.
    uint32_t k = 0;
    std::memcpy(&k, code.data(), std::min<size_t>(code.size(), 4));
    return k;
}

}  // namespace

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
    // Each success shortens the core, so the loop ends; an affix that is the whole core stays.
    // "City of Richmond (city)" loses its ending, then its beginning, and gives RICHMOND#CITY,
    // apart from the county key RICHMOND.
    while (strip("(CITY)", false) || strip("(CITY", false) || strip(" CITY", false) ||
           strip("CITY OF ", true)) {
    }
    std::string folded = ComparisonForm(core), key;
    for (char c : folded)
        if (c != ' ' && c != '.' && c != '\'' && c != '-')
            key.push_back(c);
    return city ? key + "#CITY" : key;
}

void TightInto(std::string& out, std::string_view folded) {
    out.clear();
    for (char c : folded)
        if (c != ' ' && c != '-' && c != '.')
            out.push_back(c);
}

// The top byte names the scheme (0 classic, 1 NARA, 2 Daitch-Mokotoff), so equal codes of two
// schemes never meet. The hash is shifted right by 8 to leave that byte free.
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
    // A code left twice would offer the same record twice to a reading.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void DegreesOf(const uint8_t* p, double& latitude, double& longitude) {
    const DecodedPosition d = DecodePosition(p);
    latitude = d.Latitude;
    longitude = d.Longitude;
}

}  // namespace resolving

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

// Jaro-Winkler likeness, from 0 to 1. MARTHA and MARHTA: 6 matches, 2 out of order counted as 1
// transposition, so (1 + 1 + 5/6) / 3 = 0.944; the shared prefix of 3 lifts it to 0.961.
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
    // Both sides have equally many marks, so k finds one for each matched letter of s and stays
    // within t.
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

}  // namespace ts
