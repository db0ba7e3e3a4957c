/*
 * Looks each byte up in a table filled once by its constructor and writes a digit only when it
 * differs from the one before, with SoundexInto doing the work for Soundex.
 */
#include "names/soundex.h"

namespace ts {

namespace {

const char SoundexLetters[] = "BFPVCGJKQSXZDTLMNR";
const char SoundexDigits[] = "111122222222334556";

struct DigitTable {
    char digit[256] = {};
    DigitTable() {
        for (int i = 0; i < 18; ++i) {
            const auto letter = static_cast<unsigned char>(SoundexLetters[i]);
            digit[letter] = SoundexDigits[i];
            digit[letter + 32] = SoundexDigits[i];  // upper-casing a to z first
        }
    }
};

const DigitTable Table;

}  // namespace

void SoundexInto(const unsigned char* text, int length, char code[4]) {
    code[0] = code[1] = code[2] = code[3] = '0';
    if (length <= 0)
        return;
    const unsigned char first = text[0];
    code[0] = static_cast<char>(first >= 'a' && first <= 'z' ? first - 32 : first);
    // Starts at 0, not at the first letter's own digit, so Pfister codes as P123: the f is still
    // written after P.
    char previous = 0;
    int next = 1;
    for (int i = 1; i < length && next < 4; ++i) {
        const char d = Table.digit[text[i]];
        if (d == 0) {
            // Clearing previous lets equal digits on both sides of a vowel, H or W both be
            // written.
            previous = 0;
        } else if (d != previous) {
            code[next++] = d;
            previous = d;
        }
    }
}

std::string Soundex(std::string_view text) {
    char code[4];
    SoundexInto(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                code);
    return std::string(code, 4);
}

}  // namespace ts
