#pragma once
#include <string>
#include <string_view>

namespace ts {

// The 4-character sound code: the first character as it is, then up to three
// digits, padded with 0. Characters without a digit separate equal digits.
std::string Soundex(std::string_view text);
// The same code written into code[4], for the per-record path.
void SoundexInto(const unsigned char* text, int length, char code[4]);

}  // namespace ts
