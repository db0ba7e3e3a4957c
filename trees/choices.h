#pragma once
// A person's choices for the places of a tree, kept in the review file
// (tab-separated, as --review writes it) and read back by --choices: each
// row's place as written and, in its choice column, a GNIS feature id, a
// county, a state, abroad, skip, or a latitude and longitude of their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trees/resolve.h"

namespace ts {

enum class ChoiceKind { None, Feature, Town, County, State, Abroad, Skip, Position };

struct Choice {
    ChoiceKind kind = ChoiceKind::None;
    std::string featureId;  // Feature: the id as written
    int state = 0;          // County, State: StateTable index
    std::string county;     // County, Town: the name as written, without "County"
    std::string town;       // Town: the name as written
    double latitude = 0, longitude = 0;  // Position
};

// Reads a choice as a person writes it in the choice column: "22320",
// "22320.0" or a candidate pasted as the review shows it ("22320 Lancaster
// (Lancaster) PA") (a feature id), "Lancaster County, PA" or "Lancaster,
// Pennsylvania" (a county), "Lititz, Lancaster, Pennsylvania" (a town of a
// county), "PA" or "Pennsylvania" (a state), each also with the standard
// form's ", United States" after it, "abroad", "skip", "40.0408 -76.3092"
// or "40.0408N, 76.3092W" (a position, latitude first). Blank: None. False
// with the reason for anything else.
bool ParseChoice(std::string_view text, Choice& choice, std::string& why);

// The choice as the review file writes it back.
std::string ChoiceText(const Choice& choice);

// One row of a choices file.
struct ChoiceRow {
    int line = 0;           // 1 for the file's first line
    std::string place;      // as written in the tree (the guard of the review file taken off)
    std::string choiceText; // the choice column as written, blanks trimmed
    Choice choice;
};

struct ChoicesFile {
    std::string path;
    std::vector<ChoiceRow> rows;  // in file order
    // The rows that could not be read (line, message), the others kept in
    // rows: ApplyChoices names them beside its own, every bad line in one run.
    std::vector<std::pair<int, std::string>> badRows;
};

// The largest choices file read: a file many times any tree's review.
constexpr size_t MaxChoicesBytes = 16u << 20;

// The first line of a review file, which marks it as one.
extern const char* const ChoicesMark;

// Reads a choices file: a regular file (a FIFO or a device is refused, never
// waited on) of at most MaxChoicesBytes, UTF-8 without control bytes, its
// first line ChoicesMark, then a header naming the columns place and choice,
// then a row a place, each place once. False with a message naming the file
// and every bad line (the rows read kept, those not in badRows).
bool ReadChoices(const std::string& path, ChoicesFile& file, std::string& why);
// The same over bytes already read (the name only for the messages).
bool ParseChoices(std::string_view bytes, const std::string& path, ChoicesFile& file,
                  std::string& why);

// The review file's guard of a text a spreadsheet would take for a formula
// (=, +, -, @ first): a ' before it, as the CSV output guards its fields;
// taken off when the file is read back.
std::string SpreadsheetGuarded(std::string_view text);
std::string SpreadsheetUnguarded(std::string_view text);

// Puts the rows' choices in the answers of the same places: each chosen
// answer how=chosen, unique at the feature, county, state or position
// chosen (none for skip, outside for abroad). The counties and states are
// looked up in directory; a feature id not among the place's candidates is
// looked for in every state file. False, with a message naming the line,
// when a chosen feature, county or state is not in the data, or when the
// file names none of the tree's places (it is another tree's).
bool ApplyChoices(const ChoicesFile& file, std::vector<ResolvedPlace>& answers,
                  const std::string& directory, std::string& why);

}  // namespace ts
