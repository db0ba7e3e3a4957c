/*
 * Brings code page 437 names to one spelling for comparison: capitals without marks or
 * apostrophes, with short words such as ST written out. One table, built on first use, gives the
 * folding of each byte, and FoldNameInto adds the word step on top. FoldsToItself answers from the
 * stored bytes whether that work can be skipped. DropHistorical and DropCountyWord compare
 * capitals, so they need text that is already folded.
 */
#include "search/name_fold.h"

#include <array>
#include <cstring>

namespace ts {

namespace {

// The views in folded point into self of the same object, so a copy would still refer to the
// original's bytes. Table keeps the single instance for this reason.
struct FoldTable {
    std::array<std::string_view, 256> folded;
    std::array<bool, 256> changes{};
    char self[256] = {};
    FoldTable() {
        for (int b = 0; b < 256; ++b) {
            self[b] = static_cast<char>(b);
            folded[b] = std::string_view(&self[b], 1);
        }
        for (int b = 'a'; b <= 'z'; ++b) folded[b] = std::string_view(&self[b - 32], 1);
        // An empty view drops the byte, so O'BRIEN becomes OBRIEN.
        folded['\''] = folded['`'] = std::string_view();
        // The letters of code page 437 that carry a mark, and the ligatures.
        const struct {
            unsigned char byte;
            const char* letters;
        } accented[] = {
            {0x80, "C"}, {0x81, "U"}, {0x82, "E"}, {0x83, "A"},  {0x84, "A"},  {0x85, "A"},
            {0x86, "A"}, {0x87, "C"}, {0x88, "E"}, {0x89, "E"},  {0x8A, "E"},  {0x8B, "I"},
            {0x8C, "I"}, {0x8D, "I"}, {0x8E, "A"}, {0x8F, "A"},  {0x90, "E"},  {0x91, "AE"},
            {0x92, "AE"}, {0x93, "O"}, {0x94, "O"}, {0x95, "O"}, {0x96, "U"},  {0x97, "U"},
            {0x98, "Y"}, {0x99, "O"}, {0x9A, "U"}, {0x9F, "F"},  {0xA0, "A"},  {0xA1, "I"},
            {0xA2, "O"}, {0xA3, "U"}, {0xA4, "N"}, {0xA5, "N"},  {0xE1, "SS"},
        };
        for (const auto& a : accented) folded[a.byte] = a.letters;
        for (int b = 0; b < 256; ++b)
            changes[b] = folded[b].size() != 1 || static_cast<unsigned char>(folded[b][0]) != b;
        // Case alone does not change what a byte search finds: it ignores case.
        for (int b = 'a'; b <= 'z'; ++b) changes[b] = false;
    }
};

const FoldTable& Table() {
    static const FoldTable table;
    return table;
}

// The long form of a short form word, or nullptr.
const char* LongForm(const char* word, size_t length) {
    // One closing period is ignored, so ST. and ST are the same word. The word must already be in
    // capitals.
    if (length > 0 && word[length - 1] == '.')
        --length;
    const struct {
        const char* shortForm;
        const char* longForm;
    } forms[] = {{"ST", "SAINT"}, {"STE", "SAINTE"}, {"MT", "MOUNT"}, {"FT", "FORT"},
                 {"PT", "POINT"}};
    // Equal lengths are required first, which keeps STE from being taken for ST.
    for (const auto& f : forms)
        if (std::strlen(f.shortForm) == length && std::memcmp(word, f.shortForm, length) == 0)
            return f.longForm;
    return nullptr;
}

// The text must be longer than the tail, so removing the tail never leaves an empty name.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string_view FoldedByte(unsigned char byte) {
    return Table().folded[byte];
}

// False for small letters too, although FoldedByte turns them into capitals.
bool FoldChangesByte(unsigned char byte) {
    return Table().changes[byte];
}

// True means that folding would change nothing but case. It builds no string, and stops at the
// first byte or word that would change.
bool FoldsToItself(const uint8_t* text, int length, bool dropsHistorical) {
    const FoldTable& t = Table();
    for (int i = 0; i < length; ++i) {
        if (t.changes[text[i]])
            return false;
        // A word of 2 to 4 bytes at the start or after a blank may be a short form.
        if ((i == 0 || text[i - 1] == ' ') && i + 1 < length && (text[i + 1] | 0x20) == 't') {
            // Every short form has T as its second letter, so the test above passes over other
            // words cheaply. The count stops at 5, which is enough to rule out a longer word such
            // as STONE.
            int end = i;
            while (end < length && text[end] != ' ' && end - i <= 4) ++end;
            const int n = end - i;
            if (n >= 2 && n <= 4) {
                char word[4];
                for (int j = 0; j < n; ++j) {
                    const uint8_t c = text[i + j];
                    word[j] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                }
                if (LongForm(word, static_cast<size_t>(n)))
                    return false;
            }
        }
    }
    static constexpr std::string_view Historical = " (HISTORICAL)";
    const int h = static_cast<int>(Historical.size());
    // Asks for more bytes than the ending has, the same rule by which DropHistorical leaves a name
    // that is nothing else.
    if (dropsHistorical && length > h && text[length - 1] == ')') {
        int j = 0;
        while (j < h) {
            const uint8_t c = text[length - h + j];
            if ((c >= 'a' && c <= 'z' ? c - 32 : c) != static_cast<uint8_t>(Historical[j]))
                break;
            ++j;
        }
        if (j == h)
            return false;
    }
    return true;
}

// Clears out first, so text must not point into it. St. Mary's becomes SAINT MARYS.
void FoldNameInto(const uint8_t* text, int length, std::string& out) {
    const FoldTable& t = Table();
    out.clear();
    size_t wordStart = 0;
    // Looks at the folded bytes in out, where marks and apostrophes are already gone. Lengths 2 to
    // 4 cover ST up to STE with its period.
    auto endWord = [&] {
        const size_t n = out.size() - wordStart;
        if (n >= 2 && n <= 4)
            if (const char* full = LongForm(out.data() + wordStart, n)) {
                // The long form is a literal, so shortening out does not disturb it.
                out.resize(wordStart);
                out += full;
            }
    };
    for (int i = 0; i < length; ++i) {
        if (text[i] == ' ') {
            endWord();
            out.push_back(' ');
            wordStart = out.size();
            continue;
        }
        out += t.folded[text[i]];
    }
    // The last word has no blank after it to end it.
    endWord();
}

std::string FoldName(std::string_view cp437) {
    std::string out;
    FoldNameInto(reinterpret_cast<const uint8_t*>(cp437.data()), static_cast<int>(cp437.size()),
                 out);
    return out;
}

void DropHistorical(std::string& folded) {
    static constexpr std::string_view Historical = " (HISTORICAL)";
    if (EndsWith(folded, Historical))
        folded.resize(folded.size() - Historical.size());
}

// Removes one ending at most: ORLEANS PARISH becomes ORLEANS. Folding keeps periods, so CO is
// dropped only when written with one.
void DropCountyWord(std::string& folded) {
    for (std::string_view word : {" COUNTY", " PARISH", " BOROUGH", " CENSUS AREA", " CO."})
        if (EndsWith(folded, word)) {
            folded.resize(folded.size() - word.size());
            return;
        }
}

}  // namespace ts
