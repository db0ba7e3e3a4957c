#pragma once
// tws-find's commands, one row each, as ninja's tools are: the word, the
// words it takes, the options its synopsis shows, the check of its words
// (before any data is looked for) and the run. --help's usage, the usage
// errors, "did you mean", and (by the tests) the man page's synopsis and the
// completions' words all come from these rows.
#include <cstddef>
#include <string>
#include <vector>

#include "finder/finder_run.h"

namespace ts {

struct FinderCommand {
    // The word; TypePlaceholder for the row of the searches by name, whose
    // words are those of SearchTypes.
    const char* Word;
    // The words after it as the usage shows them: "LATITUDE LONGITUDE
    // [COUNT]" ([X]: may be left out, X...: one or more).
    const char* Arguments;
    // What a wrong count of words is told: "near needs LATITUDE LONGITUDE RADIUS".
    const char* Needs;
    // The options its usage line shows, by their long names.
    std::vector<const char*> Options;
    // Whether it reads the state files (the data directory is found first).
    bool ReadsData;
    // The check of its words, after their count (a usage error ends the
    // program); none where the count is all.
    void (*Check)(const FinderOptions& opt);
    // The run: the exit status.
    int (*Run)(FinderOptions& opt);
};

inline constexpr const char* TypePlaceholder = "TYPE";

extern const std::vector<FinderCommand> FinderCommands;

// The row of a typed word (a search type's word finds the TYPE row), or null.
const FinderCommand* FindCommand(const std::string& word);
// How many words a row takes after its own: at least and at most.
size_t LeastWords(const FinderCommand& c);
size_t MostWords(const FinderCommand& c);  // SIZE_MAX: no limit
// Every word a command line may begin with, in the rows' order (the search
// types' words for the TYPE row): what the completions offer.
std::vector<std::string> CommandWords();
// The words of the commands a slip away from a word that is none of them,
// closest first: "did you mean".
std::vector<std::string> CommandsNear(const std::string& word);

// The usage lines of --help ("usage: tws-find [-d DIR] ... near LATITUDE
// LONGITUDE RADIUS", wrapped at 80 columns) and the man page's SYNOPSIS in
// roff, both from the rows.
std::string CommandUsage();
std::string ManSynopsis();

// The words after the options checked against the row of the first: the
// count, then the row's check. An unknown word says which words are near.
const FinderCommand& CheckCommandWords(const FinderOptions& opt);

}  // namespace ts
