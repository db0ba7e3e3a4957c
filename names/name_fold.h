#pragma once
// Names compared as people write them: the folded form of a name leaves out
// what a clerk or a keyboard drops (accents, apostrophes and the okina, case)
// and writes the short forms of Saint, Sainte, Mount, Fort and Point out in
// full. Every comparison folds both sides with these functions; the state
// files and the screen keep the names as published.
#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

// The folded form of one code page 437 byte: the letter without its accent
// and in upper case (two letters for ae and sharp s), nothing for an
// apostrophe or backtick, the byte itself otherwise.
std::string_view FoldedByte(unsigned char byte);

// The folded form of a code page 437 name: every byte folded, then each short
// form of FoldRules (St, St., Mt, ...) that stands as a word, at the start or
// after a blank, written out as its long form (SAINT, MOUNT, ...).
std::string FoldName(std::string_view cp437);
void FoldNameInto(const uint8_t* text, int length, std::string& out);

// A folded name without its " (HISTORICAL)" suffix: exact and sounds-like
// searches compare a place that no longer exists by its name alone.
void DropHistorical(std::string& folded);

// A folded county name as typed without the first of FoldRules' county words
// (" COUNTY", " PARISH", ...) that ends it.
void DropCountyWord(std::string& folded);

// True when a byte folds to nothing or to letters other than itself: a name
// holding such a byte can match in folded form where its bytes do not.
bool FoldChangesByte(unsigned char byte);

// True when the folded form of a name is its bytes upper-cased (a to z) and,
// with dropsHistorical, holds no " (HISTORICAL)" suffix: no byte that folding
// changes and no short form. A comparison of such a name against a key that
// folds to itself gives the same answer folded or not, so the searches fold
// only the names this is false for.
bool FoldsToItself(const uint8_t* text, int length, bool dropsHistorical);

}  // namespace ts
