/*
 * Converts text between UTF-8 and code page 437, with Cp437Glyph as the one table for both
 * directions. Going out, AppendUtf8FromCp437 indexes it by byte and AppendUtf8 encodes the glyph.
 * Coming in, Cp437Name trims and cuts what Cp437Closest makes: that decodes each character, looks
 * it up in a sorted reverse copy of the table and falls back on the C library's transliteration.
 */
#include "common/cp437.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ts {

namespace {

// Pairs of glyph and byte, sorted by glyph and then by byte, so that Cp437FromUnicode can use a
// binary search.
struct ReverseMap {
    std::array<std::pair<char32_t, unsigned char>, 256> entries;
    ReverseMap() {
        for (int b = 0; b < 256; ++b) entries[b] = {Cp437Glyph[b], static_cast<unsigned char>(b)};
        // Byte 0 shows blank too; a typed blank must come back as 32.
        entries[0].second = 32;
        std::sort(entries.begin(), entries.end());
    }
};

const ReverseMap& Reverse() {
    // Built once, on the first call; C++ makes other threads that arrive meanwhile wait for it.
    static const ReverseMap map;
    return map;
}

// The closest ASCII of one character, through the C library's transliteration
// in the C.UTF-8 locale, so that the result does not depend on the caller's.
std::string Transliterate(char32_t c) {
    std::string utf8;
    AppendUtf8(utf8, c);
    locale_t c_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // uselocale changes the calling thread alone. If C.UTF-8 cannot be had, the conversion still
    // runs, under the caller's locale.
    locale_t previous = c_utf8 ? uselocale(c_utf8) : static_cast<locale_t>(0);
    std::string result = "?";
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char out[16];
        char* in = utf8.data();
        size_t inLeft = utf8.size();
        char* o = out;
        size_t outLeft = sizeof out;
        // A result above zero is still success: iconv counts the characters it could only
        // approximate. Failure or no output leaves the question mark.
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        if (r != static_cast<size_t>(-1) && o != out)
            result.assign(out, o - out);
    }
    if (c_utf8) {
        // The thread must leave the locale before it is freed.
        uselocale(previous);
        freelocale(c_utf8);
    }
    return result;
}

}  // namespace

std::string Cp437Closest(std::string_view utf8) {
    std::string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = DecodeUtf8(utf8, pos);
        // Tab is tested before the control characters below, which would drop it.
        if (c == 0xA0 || c == '\t') {
            out.push_back(' ');
            continue;
        }
        if (c < 32 || c == 127)
            continue;
        // The okina and the curly apostrophes: published names write them,
        // code page 437 has none, and the transliteration knows only some.
        if (c == 0x02BB || c == 0x02BC || c == 0x2018 || c == 0x2019) {
            out.push_back('\'');
            continue;
        }
        const int b = Cp437FromUnicode(c);
        // Bytes below 32 and 127 have glyphs too (the heart is byte 3), but in a stored name they
        // would be control bytes, so those characters are transliterated, as is one not found
        // (-1).
        if (b >= 32 && b != 0xFF && (b < 127 || b >= 128))
            out.push_back(static_cast<char>(b));
        else
            out += Transliterate(c);
    }
    return out;
}

int Cp437FromUnicode(char32_t c) {
    if (c == U' ')
        return 32;
    const auto& e = Reverse().entries;
    // No byte sorts below 0, so the search lands on the first entry with this glyph: U+00E9 finds
    // byte 0x82.
    auto it =
        std::lower_bound(e.begin(), e.end(), std::make_pair(c, static_cast<unsigned char>(0)));
    if (it != e.end() && it->first == c)
        return it->second;
    return -1;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+2592 goes this way and gives E2 96 92.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUtf8FromCp437(std::string& out, std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        // A run of plain ASCII goes over as it is, in one append.
        const char* run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 &&
               static_cast<unsigned char>(*p) < 0x7F)
            ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (p < end)
            AppendUtf8(out, Cp437Glyph[static_cast<unsigned char>(*p++)]);
    }
}

std::string Utf8FromCp437(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    AppendUtf8FromCp437(out, bytes);
    return out;
}

std::string ShowControlBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F))
            AppendUtf8(out, Cp437Glyph[b]);
        else
            out.push_back(static_cast<char>(b));
    }
    return out;
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    // The continuation bytes to come, from the leading bits: 110 means 1, 1110 means 2, 11110
    // means 3; a stray continuation byte gives -1. pos must lie inside the text.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    if (extra < 0 || pos + extra >= text.size() + (extra == 0 ? 1 : 0)) {
        ++pos;
        return extra == 0 ? b0 : 0xFFFD;
    }
    char32_t c = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is passed over; the next call reads the one after it afresh.
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += extra + 1;
    return c;
}

std::string Cp437Name(std::string_view utf8, size_t width, bool& cut) {
    std::string out = Cp437Closest(utf8);
    // Blanks at the ends would make names that nobody can type to match.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ') ++lead;
    out.erase(0, lead);
    // Measured after trimming, in code page 437 bytes. "New York" at width 4 is cut to "New " and
    // trimmed again to "New".
    cut = out.size() > width;
    if (cut) {
        out.resize(width);
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    return out;
}

}  // namespace ts
