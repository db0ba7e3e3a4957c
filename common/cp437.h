#pragma once
// Code page 437: the byte text of the program and the Unicode the terminal and the
// outside world speak.
#include <string>
#include <string_view>

namespace ts {

extern const char32_t Cp437Glyph[256];

// The code page 437 byte that shows this character, or -1 when none does.
// Blank maps to 32 (not to byte 0, which also shows blank).
int Cp437FromUnicode(char32_t c);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t c);

// The glyphs of a code page 437 text, as UTF-8.
std::string Utf8FromCp437(std::string_view bytes);
void AppendUtf8FromCp437(std::string& out, std::string_view bytes);

// The bytes as they are, but for the control bytes (0x00 to 0x1F, 0x7F and
// the 8-bit controls 0x80 to 0x9F, 0x9B a CSI to some terminals), which
// become the UTF-8 of their glyphs: safe to show on a terminal.
std::string ShowControlBytes(std::string_view bytes);

// UTF-8 text as code page 437, the way the data builder stores names: each
// character as its code page 437 byte, else its closest ASCII (the okina and
// the curly apostrophes become '), never byte 0xFF; tab and no-break space
// become blanks, control characters are left out. The transliteration is that
// of the C.UTF-8 locale whatever the caller's locale.
std::string Cp437Closest(std::string_view utf8);
// A name as the builder stores it: Cp437Closest, the blanks at its ends
// trimmed, at most width bytes. Sets cut when it had to cut.
std::string Cp437Name(std::string_view utf8, size_t width, bool& cut);

// Decodes one UTF-8 character at text[pos]; advances pos. Malformed bytes
// decode as U+FFFD, one byte at a time.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

}  // namespace ts
