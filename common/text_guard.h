#pragma once
// Text from outside (a family tree, an archive's member names, a side file)
// made safe to print: UTF-8 read strictly, and nothing in it that a
// terminal would take for an order.
#include <string>
#include <string_view>

namespace ts {

// One character of UTF-8 text at pos, strictly: an ill-formed sequence is
// one U+FFFD for its longest well-formed beginning (at least one byte).
char32_t StrictUtf8(std::string_view text, size_t& pos);

// The characters a terminal or a text's reader would take for orders: the
// C1 controls, the marks, embeddings, overrides and isolates of direction,
// the line and paragraph separators.
bool IsFormatControl(char32_t c);

// A text read from a file, as it may be printed: valid UTF-8 (ill-formed
// sequences as U+FFFD), the C0 controls and DEL as their code page 437 glyphs
// (as the finder shows the control bytes of a name), the C1 controls and the
// characters that turn or embed the direction of text (U+202E among them)
// and the line and paragraph separators as \uXXXX: nothing in it moves or
// recolours a terminal's text, retitles it or hides what follows.
std::string GuardedText(std::string_view text);

}  // namespace ts
