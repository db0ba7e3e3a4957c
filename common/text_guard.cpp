#include "common/text_guard.h"

#include <cstdio>

#include "common/cp437.h"

namespace ts {

namespace {

// The range a UTF-8 sequence's second byte must lie in, by its first byte:
// what keeps out overlong forms, surrogates and code points past U+10FFFF.
bool SecondByteFits(unsigned char first, unsigned char second) {
    // E0 9F BF would be U+07FF, which two bytes can hold; ED A0 80 would be the surrogate U+D800,
    // and F4 90 80 80 would be U+110000.
    if (first == 0xE0)
        return second >= 0xA0 && second <= 0xBF;
    if (first == 0xED)
        return second >= 0x80 && second <= 0x9F;
    if (first == 0xF0)
        return second >= 0x90 && second <= 0xBF;
    if (first == 0xF4)
        return second >= 0x80 && second <= 0x8F;
    return second >= 0x80 && second <= 0xBF;
}

}  // namespace

char32_t StrictUtf8(std::string_view t, size_t& pos) {
    // pos moves on before any test, so a caller's loop ends even on bad bytes. It must lie inside
    // the text.
    const auto first = static_cast<unsigned char>(t[pos++]);
    if (first < 0x80)
        return first;
    const int extra = first >= 0xC2 && first <= 0xDF   ? 1
                      : first >= 0xE0 && first <= 0xEF ? 2
                      : first >= 0xF0 && first <= 0xF4 ? 3
                                                       : 0;
    if (extra == 0)
        return 0xFFFD;
    char32_t c = first & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if (pos >= t.size())
            return 0xFFFD;
        const auto b = static_cast<unsigned char>(t[pos]);
        // pos stays on the byte that does not fit, which is then read afresh: E2 41 gives U+FFFD
        // and then "A".
        if (i == 0 ? !SecondByteFits(first, b) : (b & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
        ++pos;
    }
    return c;
}

bool IsFormatControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string GuardedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        // Controls are looked for after decoding, so the byte 0x80 inside a longer sequence is not
        // taken for one.
        const char32_t c = StrictUtf8(text, pos);
        if (c < 0x20 || c == 0x7F) {
            AppendUtf8(out, Cp437Glyph[c]);
        } else if (IsFormatControl(c)) {
            char buf[16];
            // IsFormatControl accepts nothing above U+2069, so four hexadecimal digits are enough.
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace ts
