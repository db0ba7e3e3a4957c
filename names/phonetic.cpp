/*
 * Turns names into sound codes and measures how far apart two spellings are. SoundCodes picks a
 * scheme and hands the text to Soundex, NaraSoundex or DaitchMokotoff; the latter two first strip
 * it to upper-case letters, so blanks and stops never separate two sounds. The Daitch-Mokotoff
 * path cuts the letters into the longest groups of a table and carries a set of branches from
 * group to group, since one name may have several codes. TCommaSpellings works on UTF-8 text and
 * EditDistance on plain bytes, independently of the codes. The only state kept between calls is
 * constant tables.
 */
#include "names/phonetic.h"

#include <algorithm>
#include <cstring>

#include "names/soundex.h"

namespace ts {

namespace {

int Upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Only A to Z count, in either case. A byte from 0x80 up is no letter, so an accented letter is
// dropped by Letters unless it was folded beforehand.
bool IsLetter(unsigned char c) {
    const int u = Upper(c);
    return u >= 'A' && u <= 'Z';
}

// The letters of a text in upper case.
std::string Letters(std::string_view text) {
    std::string out;
    for (unsigned char c : text)
        if (IsLetter(c))
            out.push_back(static_cast<char>(Upper(c)));
    return out;
}

// The letter must be an upper-case A to Z, since it indexes the string unchecked; Letters
// guarantees that. A '0' marks a letter that writes no digit.
char NaraDigit(int letter) {
    static constexpr char Digits[] = "01230120022455012623010202";  // A to Z
    return Digits[letter - 'A'];
}

// One line of the Daitch-Mokotoff table: a letter group and its codes at the
// start of a name, before a vowel, and anywhere else; "a|b" where the rules
// branch, "" where the group is not coded.
struct DmRule {
    const char* group;
    const char* atStart;
    const char* beforeVowel;
    const char* otherwise;
};

// Row order does not matter, because DmIndex sorts by length. The groups must be upper case, as
// their first letter picks a slot there, and the one-letter row for each of A to Z means that
// every letter finds a rule.
const DmRule DmRules[] = {
    {"AI", "0", "1", ""},         {"AJ", "0", "1", ""},          {"AY", "0", "1", ""},
    {"AU", "0", "7", ""},         {"A", "0", "", ""},            {"B", "7", "7", "7"},
    {"CHS", "5", "54", "54"},     {"CH", "5|4", "5|4", "5|4"},   {"CK", "5|45", "5|45", "5|45"},
    {"CZS", "4", "4", "4"},       {"CSZ", "4", "4", "4"},        {"CZ", "4", "4", "4"},
    {"CS", "4", "4", "4"},        {"C", "5|4", "5|4", "5|4"},    {"DRZ", "4", "4", "4"},
    {"DRS", "4", "4", "4"},       {"DSH", "4", "4", "4"},        {"DSZ", "4", "4", "4"},
    {"DZH", "4", "4", "4"},       {"DZS", "4", "4", "4"},        {"DS", "4", "4", "4"},
    {"DZ", "4", "4", "4"},        {"DT", "3", "3", "3"},         {"D", "3", "3", "3"},
    {"EI", "0", "1", ""},         {"EJ", "0", "1", ""},          {"EY", "0", "1", ""},
    {"EU", "1", "1", ""},         {"E", "0", "", ""},            {"FB", "7", "7", "7"},
    {"F", "7", "7", "7"},         {"G", "5", "5", "5"},          {"H", "5", "5", ""},
    {"IA", "1", "", ""},          {"IE", "1", "", ""},           {"IO", "1", "", ""},
    {"IU", "1", "", ""},          {"I", "0", "", ""},            {"J", "1|4", "|4", "|4"},
    {"KS", "5", "54", "54"},      {"KH", "5", "5", "5"},         {"K", "5", "5", "5"},
    {"L", "8", "8", "8"},         {"MN", "66", "66", "66"},      {"M", "6", "6", "6"},
    {"NM", "66", "66", "66"},     {"N", "6", "6", "6"},          {"OI", "0", "1", ""},
    {"OJ", "0", "1", ""},         {"OY", "0", "1", ""},          {"O", "0", "", ""},
    {"PF", "7", "7", "7"},        {"PH", "7", "7", "7"},         {"P", "7", "7", "7"},
    {"Q", "5", "5", "5"},         {"RZ", "94|4", "94|4", "94|4"}, {"RS", "94|4", "94|4", "94|4"},
    {"R", "9", "9", "9"},         {"SCHTSCH", "2", "4", "4"},    {"SCHTSH", "2", "4", "4"},
    {"SCHTCH", "2", "4", "4"},    {"SHTCH", "2", "4", "4"},      {"STSCH", "2", "4", "4"},
    {"SCHT", "2", "43", "43"},    {"SCHD", "2", "43", "43"},     {"SHCH", "2", "4", "4"},
    {"SHTSH", "2", "4", "4"},     {"STCH", "2", "4", "4"},       {"STRZ", "2", "4", "4"},
    {"STRS", "2", "4", "4"},      {"STSH", "2", "4", "4"},       {"SZCZ", "2", "4", "4"},
    {"SZCS", "2", "4", "4"},      {"SCH", "4", "4", "4"},        {"SHT", "2", "43", "43"},
    {"SZT", "2", "43", "43"},     {"SHD", "2", "43", "43"},      {"SZD", "2", "43", "43"},
    {"SH", "4", "4", "4"},        {"SC", "2", "4", "4"},         {"ST", "2", "43", "43"},
    {"SZ", "4", "4", "4"},        {"SD", "2", "43", "43"},       {"S", "4", "4", "4"},
    {"TTSCH", "4", "4", "4"},     {"TTCH", "4", "4", "4"},       {"TTSZ", "4", "4", "4"},
    {"TSCH", "4", "4", "4"},      {"TCH", "4", "4", "4"},        {"TRZ", "4", "4", "4"},
    {"TRS", "4", "4", "4"},       {"TSH", "4", "4", "4"},        {"TTS", "4", "4", "4"},
    {"TTZ", "4", "4", "4"},       {"TZS", "4", "4", "4"},        {"TSZ", "4", "4", "4"},
    {"TH", "3", "3", "3"},        {"TS", "4", "4", "4"},         {"TC", "4", "4", "4"},
    {"TZ", "4", "4", "4"},        {"T", "3", "3", "3"},          {"UI", "0", "1", ""},
    {"UJ", "0", "1", ""},         {"UY", "0", "1", ""},          {"UE", "0", "", ""},
    {"U", "0", "", ""},           {"V", "7", "7", "7"},          {"W", "7", "7", "7"},
    {"X", "5", "54", "54"},       {"Y", "1", "", ""},            {"ZHDZH", "2", "4", "4"},
    {"ZDZH", "2", "4", "4"},      {"ZSCH", "4", "4", "4"},       {"ZDZ", "2", "4", "4"},
    {"ZHD", "2", "43", "43"},     {"ZSH", "4", "4", "4"},        {"ZD", "2", "43", "43"},
    {"ZH", "4", "4", "4"},        {"ZS", "4", "4", "4"},         {"Z", "4", "4", "4"},
};

// The table compiled once: for each first letter, its groups longest first,
// so that a letter is matched against the few groups it can begin.
struct DmIndex {
    struct Group {
        const DmRule* rule;
        size_t length;
    };
    std::vector<Group> byLetter[26];
    DmIndex() {
        // The entries point into DmRules, which lives as long as the program, so nothing is copied
        // or owned.
        for (const DmRule& r : DmRules) byLetter[r.group[0] - 'A'].push_back({&r, std::strlen(r.group)});
        for (auto& groups : byLetter)
            std::stable_sort(groups.begin(), groups.end(),
                             [](const Group& a, const Group& b) { return a.length > b.length; });
    }
};

// The longest group of the table that begins the letters at i.
const DmRule* LongestRule(const std::string& s, size_t i) {
    static const DmIndex index;
    const int letter = static_cast<unsigned char>(s[i]) - 'A';
    if (letter < 0 || letter >= 26)
        return nullptr;
    // The groups come longest first, so the first hit is the longest: STONE takes ST, not S. The
    // length check keeps a group from running past the end of the name.
    for (const DmIndex::Group& g : index.byLetter[letter])
        if (i + g.length <= s.size() && s.compare(i, g.length, g.rule->group) == 0)
            return g.rule;
    return nullptr;
}

// Y is not a vowel here, so a group before Y takes its "otherwise" code.
bool IsDmVowel(char c) {
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

// The alternatives of one table cell.
std::vector<std::string> Alternatives(const char* cell) {
    // Starts with one empty alternative, so an uncoded cell "" gives one empty string rather than
    // none; with none, NextBranches would lose every branch. In the same way "|4" gives an empty
    // string and "4".
    std::vector<std::string> out(1);
    for (const char* p = cell; *p; ++p) {
        if (*p == '|')
            out.emplace_back();
        else
            out.back().push_back(*p);
    }
    return out;
}

}  // namespace

// The match is exact and case-sensitive. On any other text the result is false and scheme keeps
// its value.
bool ParseSoundexScheme(std::string_view text, SoundexScheme& scheme) {
    if (text == "classic")
        scheme = SoundexScheme::Classic;
    else if (text == "nara")
        scheme = SoundexScheme::Nara;
    else if (text == "dm")
        scheme = SoundexScheme::DaitchMokotoff;
    else
        return false;
    return true;
}

// One letter and three digits, padded with zeros. Letters with the same digit side by side write
// it once, and the first letter's own digit counts as already written: PFISTER gives P236, as F
// repeats P's 1.
std::string NaraSoundex(std::string_view text) {
    std::string code = "0000";
    const std::string s = Letters(text);
    if (s.empty()) {
        // Text without letters still gets a code: its first byte and three zeros, or "0000" for
        // empty text.
        if (!text.empty())
            code[0] = static_cast<char>(Upper(static_cast<unsigned char>(text[0])));
        return code;
    }
    code[0] = s[0];
    char previous = NaraDigit(s[0]);
    size_t next = 1;
    for (size_t i = 1; i < s.size() && next < 4; ++i) {
        // H and W are skipped before previous is touched, so equal digits on both sides of them
        // still merge: in ASHCRAFT the C repeats the S's 2, giving A261.
        if (s[i] == 'H' || s[i] == 'W')
            continue;
        const char d = NaraDigit(s[i]);
        if (d != '0' && d != previous)
            code[next++] = d;
        // A vowel sets previous to '0', so the same digit after it is written again: TYMCZAK drops
        // the Z next to C but keeps the K after A, giving T522.
        previous = d;
    }
    return code;
}

namespace {

// One branch of a Daitch-Mokotoff code: the digits so far and the code of the
// group before, which a group coded the same way (or ending the same way, as
// KS's 54 before an S's 4) does not write again.
struct DmBranch {
    std::string code;
    std::string last;
    // Compares both fields, in step with operator==, so that sorting puts equal branches side by
    // side for std::unique.
    bool operator<(const DmBranch& o) const {
        return code != o.code ? code < o.code : last < o.last;
    }
    bool operator==(const DmBranch& o) const { return code == o.code && last == o.last; }
};

constexpr size_t DmCodeLength = 6;

// An empty tail ends any string, so an uncoded group adds no digits.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The branches after one more group. A branch with its six digits is done,
// and what came before no longer matters; equal branches are kept once, so
// that the work stays bounded by the code's length, not by the name's
// (a name of CH after CH would otherwise double the branches at each group).
std::vector<DmBranch> NextBranches(const std::vector<DmBranch>& branches,
                                   const std::vector<std::string>& alternatives) {
    std::vector<DmBranch> next;
    next.reserve(branches.size() * alternatives.size());
    for (const DmBranch& b : branches) {
        if (b.code.size() >= DmCodeLength) {
            next.push_back(b);
            continue;
        }
        for (const std::string& a : alternatives) {
            DmBranch c = b;
            if (!EndsWith(c.last, a))
                c.code += a;
            // Set even when nothing was written. After an uncoded vowel it is empty, so the next
            // group writes its code even if it equals the one before the vowel.
            c.last = a;
            if (c.code.size() >= DmCodeLength) {
                c.code.resize(DmCodeLength);
                // Clearing this lets finished branches with the same six digits compare equal and
                // merge.
                c.last.clear();
            }
            next.push_back(std::move(c));
        }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    return next;
}

}  // namespace

// Codes are six digits, sorted and distinct, and there is at least one: text without letters gives
// "000000". STONE takes 2 for ST at the start, nothing for O, 6 for N before a vowel and nothing
// for E, which pads to "260000".
std::vector<std::string> DaitchMokotoff(std::string_view text) {
    const std::string s = Letters(text);
    std::vector<DmBranch> branches{{"", "-"}};
    for (size_t i = 0; i < s.size();) {
        const DmRule* rule = LongestRule(s, i);
        if (!rule) {
            ++i;
            continue;
        }
        const size_t n = std::strlen(rule->group);
        // The start of the name takes precedence over a following vowel, and the vowel is looked
        // for after the whole group, not after its first letter.
        const char* cell = i == 0                                     ? rule->atStart
                           : i + n < s.size() && IsDmVowel(s[i + n]) ? rule->beforeVowel
                                                                       : rule->otherwise;
        branches = NextBranches(branches, Alternatives(cell));
        i += n;
    }
    std::vector<std::string> codes;
    for (DmBranch& b : branches) {
        b.code.resize(DmCodeLength, '0');
        codes.push_back(b.code);
    }
    std::sort(codes.begin(), codes.end());
    // Branches that differ only in their last group end in the same code: SJ leaves "4" twice,
    // once with J uncoded and once with J's 4 merged into the S, and returns just "400000".
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

// Each such letter is written both as T and as Ts, in its own case, so one letter gives two
// spellings and two give four. The first spelling has the plain T throughout. Text without these
// letters comes back unchanged as the only entry.
std::vector<std::string> TCommaSpellings(std::string_view utf8) {
    // U+0162 U+0163 (cedilla) and U+021A U+021B (comma below), capital first.
    static constexpr std::string_view Letters[] = {"\xC5\xA2", "\xC5\xA3", "\xC8\x9A", "\xC8\x9B"};
    std::vector<std::string> spellings(1);
    int branches = 0;
    for (size_t i = 0; i < utf8.size();) {
        int letter = -1;
        for (int k = 0; k < 4 && letter < 0; ++k)
            if (utf8.substr(i, 2) == Letters[k])
                letter = k;
        if (letter < 0) {
            for (std::string& s : spellings) s += utf8[i];
            ++i;
            continue;
        }
        const char t = letter % 2 == 0 ? 'T' : 't';
        const size_t before = spellings.size();
        // Past the limit a letter is written only as T, which caps the result at two to the power
        // of TCommaBranchLimit. The "ts" copies must be made before the loop below adds the plain
        // T to the spellings they are copied from.
        if (branches++ < TCommaBranchLimit)
            for (size_t b = 0; b < before; ++b) spellings.push_back(spellings[b] + t + 's');
        for (size_t b = 0; b < before; ++b) spellings[b] += t;
        i += 2;
    }
    return spellings;
}

// Only Daitch-Mokotoff can return more than one code.
std::vector<std::string> SoundCodes(SoundexScheme scheme, std::string_view text) {
    switch (scheme) {
        case SoundexScheme::Nara: return {NaraSoundex(text)};
        case SoundexScheme::DaitchMokotoff: return DaitchMokotoff(text);
        default: return {Soundex(text)};
    }
}

// Counts insertions, deletions, substitutions and swaps of two neighbouring bytes: SALEM and SALME
// are 1 apart. Any distance above limit comes back as limit + 1, so callers can test the result
// against the limit but not read it as the true distance.
int EditDistance(std::string_view a, std::string_view b, int limit) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    // One edit changes the length by at most one, so a larger difference in length already rules
    // the pair out.
    if (std::abs(n - m) > limit)
        return limit + 1;
    // Three rows of the table: two back for the swaps.
    constexpr int Short = 64;
    int fixedRows[3][Short + 1];
    std::vector<int> heapRows;
    int* back2 = fixedRows[0];
    int* back1 = fixedRows[1];
    int* row = fixedRows[2];
    // Only the length of b sets the row width; up to 64 bytes the rows stay on the stack.
    if (m > Short) {
        heapRows.resize(3 * static_cast<size_t>(m + 1));
        back2 = heapRows.data();
        back1 = back2 + m + 1;
        row = back1 + m + 1;
    }
    for (int j = 0; j <= m; ++j) back1[j] = j;
    for (int i = 1; i <= n; ++i) {
        row[0] = i;
        int best = row[0];
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
            // back2 holds no values until the second row, which the test i > 1 guards.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, back2[j - 2] + 1);
            row[j] = v;
            best = std::min(best, v);
        }
        // No later row can drop back under the limit. Even a swap, which reaches over this row,
        // costs no less than a value already in it.
        if (best > limit)
            return limit + 1;
        // Moves the rows back by one and reuses the oldest as the next row to fill. The finished
        // row ends up in back1, which is why the result is read from there.
        std::swap(back2, back1);
        std::swap(back1, row);
    }
    return std::min(back1[m], limit + 1);
}

int EditDistance(std::string_view a, std::string_view b) {
    // The distance never exceeds the longer length, so this limit never cuts it short and the
    // result is exact.
    return EditDistance(a, b, static_cast<int>(std::max(a.size(), b.size())));
}

}  // namespace ts
