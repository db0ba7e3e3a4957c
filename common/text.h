#pragma once
// Small text rules shared by every subsystem.
#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

// Typed numbers are read leniently: blanks are skipped wherever they stand, a
// minus sign may come first, digits are read up to the first other character,
// and no digits gives 0. The value saturates instead of overflowing.
int64_t LenientNumber(std::string_view text);

// Upper-casing changes only the letters a to z.
std::string UpperAz(std::string_view text);
inline int UpperAz(int c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// Lower-casing changes only the letters A to Z.
std::string LowerAz(std::string_view text);

// True for a text of one or more digits 0 to 9 and nothing else.
bool AllDigits(std::string_view text);

// Blanks removed at both ends.
std::string TrimBlanks(std::string_view text);

// Text padded with blanks (or cut) to exactly width characters.
std::string PadTo(std::string_view text, size_t width);

// Decimal digits of n without a leading blank.
std::string Digits(int64_t n);

// Decimal degrees as people write them: an optional sign, digits, at most one
// point. No exponent, hexadecimal, inf or nan, which the C library would take.
bool PlainDecimal(std::string_view text);

}  // namespace ts
