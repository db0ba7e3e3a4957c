/*
 * Brings code page 437 names into the folded form in which they are compared, and tells beforehand
 * when folding would change no more than case. A single table built from FoldRules on first use
 * gives both FoldNameInto and FoldsToItself their byte rules, and both find short forms through
 * LongForm, so the quick test and the fold follow the same data. DropHistorical and DropCountyWord
 * expect text that is already folded, since they compare with upper-case endings.
 */
#include "names/name_fold.h"

#include <array>
#include <cstring>

#include "names/fold_rules.h"

namespace ts {

namespace {

// The views in folded point into self for plain bytes, so a copy of the table would still refer to
// the first one's storage.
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
        for (unsigned char d : FoldRules::Dropped) folded[d] = std::string_view();
        for (const LetterFold& l : FoldRules::Letters) folded[l.Byte] = l.Letters;
        // This must come after all the rules above have been written into folded, as it compares
        // their results with the byte itself.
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

// The long form of a short form word (upper case, a full stop after it or
// not), or nullptr.
const std::string_view* LongForm(const char* word, size_t length) {
    // One full stop is taken off, so ST and ST. both give SAINT, while ST.. finds nothing.
    if (length > 0 && word[length - 1] == '.')
        --length;
    const std::string_view w(word, length);
    for (const ShortForm& f : FoldRules::ShortForms)
        if (f.Short == w)
            return &f.Long;
    return nullptr;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    // The text must be longer than the tail: a name that is nothing but the suffix is kept, not
    // emptied.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string_view FoldedByte(unsigned char byte) {
    return Table().folded[byte];
}

bool FoldChangesByte(unsigned char byte) {
    return Table().changes[byte];
}

bool FoldsToItself(const uint8_t* text, int length, bool dropsHistorical) {
    const FoldTable& t = Table();
    for (int i = 0; i < length; ++i) {
        if (t.changes[text[i]])
            return false;
        // A short word at the start or after a blank may be a short form.
        if ((i == 0 || text[i - 1] == ' ') && i + 1 < length && ShortFormSecondByte[text[i + 1]]) {
            // The scan runs at most one byte past the longest short word, enough for STONE to
            // count as 5 and be turned away by the limit of 4.
            int end = i;
            while (end < length && text[end] != ' ' && end - i <= LongestShortFormWord) ++end;
            const int n = end - i;
            if (n >= ShortestShortFormWord && n <= LongestShortFormWord) {
                char word[LongestShortFormWord];
                for (int j = 0; j < n; ++j) {
                    const uint8_t c = text[i + j];
                    word[j] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
                }
                if (LongForm(word, static_cast<size_t>(n)))
                    return false;
            }
        }
    }
    constexpr std::string_view Historical = FoldRules::Historical;
    const int h = static_cast<int>(Historical.size());
    if (dropsHistorical && length > h && text[length - 1] == static_cast<uint8_t>(Historical.back())) {
        int j = 0;
        while (j < h) {
            // The loop above has returned for bytes that fold to other letters, so upper-casing is
            // enough for this comparison.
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

void FoldNameInto(const uint8_t* text, int length, std::string& out) {
    const FoldTable& t = Table();
    out.clear();
    size_t wordStart = 0;
    // The word is looked up as already folded in out, so case and dropped apostrophes no longer
    // matter. Only a blank ends a word: ST. PAUL becomes SAINT PAUL, but ST.PAUL stays.
    auto endWord = [&] {
        const size_t n = out.size() - wordStart;
        if (n >= ShortestShortFormWord && n <= LongestShortFormWord)
            if (const std::string_view* full = LongForm(out.data() + wordStart, n)) {
                out.resize(wordStart);
                out += *full;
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
    // The last word has no blank after it to trigger the lookup.
    endWord();
}

std::string FoldName(std::string_view cp437) {
    std::string out;
    FoldNameInto(reinterpret_cast<const uint8_t*>(cp437.data()), static_cast<int>(cp437.size()),
                 out);
    return out;
}

void DropHistorical(std::string& folded) {
    if (EndsWith(folded, FoldRules::Historical))
        folded.resize(folded.size() - FoldRules::Historical.size());
}

void DropCountyWord(std::string& folded) {
    for (std::string_view word : FoldRules::CountyWords)
        if (EndsWith(folded, word)) {
            folded.resize(folded.size() - word.size());
            return;
        }
}

}  // namespace ts
