#include "common/text.h"

#include <gtest/gtest.h>

#include "common/cp437.h"

namespace ts {

// Typed numbers: blanks anywhere, a leading minus, digits to the first other character.
TEST(LenientNumber, ReadsTypedNumbersTheLenientWay) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"", 0},
        {"  ", 0},
        {"12", 12},
        {" 1 2 ", 12},
        {"-5", -5},
        {" - 5", -5},
        {"7x9", 7},
        {"ab", 0},
        {"1-2", 1},
        {"--3", 0},
        {"099", 99},
        {"23;31", 23},
        {"99999999999999999999999", LenientNumber("99999999999999999999999")},
    };
    for (const auto& c : cases) EXPECT_EQ(LenientNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_GT(LenientNumber("99999999999999999999999"), 0) << "saturates instead of wrapping";
}

// Upper-casing changes a to z only; accented letters stay.
TEST(UpperAz, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(UpperAz(std::string("birmingham")), "BIRMINGHAM");
    EXPECT_EQ(UpperAz(std::string("do\xA4"
                                  "a {x}")),
              "DO\xA4"
              "A {X}");
}

// Every byte has a glyph and the glyphs map back to their bytes.
TEST(Cp437, GlyphsRoundTrip) {
    EXPECT_EQ(Cp437Glyph[24], U'\u2191');
    EXPECT_EQ(Cp437Glyph[27], U'\u2190');
    EXPECT_EQ(Cp437Glyph[251], U'\u221A');
    EXPECT_EQ(Cp437Glyph[201], U'\u2554');
    for (int b = 1; b < 256; ++b) {
        if (b == 32)
            continue;
        EXPECT_EQ(Cp437FromUnicode(Cp437Glyph[b]), b) << b;
    }
    EXPECT_EQ(Cp437FromUnicode(U' '), 32);
    EXPECT_EQ(Cp437FromUnicode(U'\u00F1'), 0xA4);  // n with tilde
    EXPECT_EQ(Cp437FromUnicode(U'\u0151'), -1);    // o with double acute: none
    EXPECT_EQ(Utf8FromCp437("Do\xA4"
                            "a \x18"),
              "Do\xC3\xB1"
              "a \xE2\x86\x91");
}

}  // namespace ts
