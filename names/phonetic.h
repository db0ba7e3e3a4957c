#pragma once
// The sound codes beside the program's own Soundex (names/soundex.h): the
// American Soundex as the National Archives publishes it for the census
// indexes, and Daitch-Mokotoff Soundex. Both read only the letters A to Z
// of a text, in either case; fold a name first (names/name_fold.h).
#include <string>
#include <string_view>
#include <vector>

namespace ts {

enum class SoundexScheme { Classic, Nara, DaitchMokotoff };

// "classic", "nara" or "dm"; false for anything else.
bool ParseSoundexScheme(std::string_view text, SoundexScheme& scheme);

// The National Archives' rules: the first letter, then three digits; H and W
// do not separate letters of the same digit, vowels (and Y) do, and a letter
// with the first letter's digit right after it is not written. A text without
// a letter codes as its first character and 000.
std::string NaraSoundex(std::string_view text);

// Daitch-Mokotoff Soundex: six digits, the first letter coded too; where the
// rules give a letter group two codes, a code for each branch, in a sorted
// list without repeats.
std::vector<std::string> DaitchMokotoff(std::string_view text);

// The Romanian t with a cedilla or a comma below (ţ Ţ ț Ț), which code page
// 437 has not: Daitch-Mokotoff's tables code it as T or as TS. The spellings
// of a UTF-8 text with each of its first TCommaBranchLimit such letters as t
// or ts (T or Ts), the later ones as t; the text alone when it has none. The
// codes of a name as typed are those of its spellings, each folded.
constexpr int TCommaBranchLimit = 5;
std::vector<std::string> TCommaSpellings(std::string_view utf8);

// The codes of a text under a scheme: one for classic and nara, one or more
// for dm.
std::vector<std::string> SoundCodes(SoundexScheme scheme, std::string_view text);

// Damerau-Levenshtein distance in its optimal string alignment form: the
// fewest insertions, deletions, substitutions and swaps of two neighbours
// that turn one text into the other, no part edited twice.
int EditDistance(std::string_view a, std::string_view b);
// The same, but limit + 1 as soon as the distance is known to pass limit:
// the near misses of a name are looked for among a whole state's names.
int EditDistance(std::string_view a, std::string_view b, int limit);

}  // namespace ts
