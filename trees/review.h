#pragma once
// The review file: the places of a tree a person should look at, one a row,
// tab-separated (it opens in a spreadsheet), each with what it was answered
// and why, what would settle it, its candidates each named as a choice
// names it, and a choice column to fill in; read back by --choices.
#include <string>
#include <vector>

#include "trees/choices.h"
#include "trees/resolve.h"

namespace ts {

// What would settle a place: "a county", "a state" or "a choice"; "chosen"
// for a place already chosen.
std::string SettledBy(const ResolvedPlace& a);

// The candidates of an answer as a person chooses among them, " | "-joined:
// "22320 Lancaster (Lancaster) PA" (a town by its feature id), "Lancaster
// County, PA", "Pennsylvania"; the first max, then "+N more".
std::string ChoosableCandidates(const ResolvedPlace& a, size_t max = 40);

// The review file of the answers: ChoicesMark and the tree's name, the
// header, then the places to look at (those written as found without a
// flag, and those abroad, left out), the most used first, the places that
// name only a state after them; then the places chosen, and the rows of
// kept (the choices file given) whose places the tree no longer names, each
// with its choice as written. Every field as a spreadsheet shows it and
// cannot take for a formula (SpreadsheetGuarded).
std::string ReviewTable(const std::vector<ResolvedPlace>& answers, unsigned accept,
                        const ChoicesFile* kept, const std::string& treeName);

}  // namespace ts
