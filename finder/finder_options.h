/*
 * Gathers into one table how each option is typed, what value it takes and what help says of it.
 * The ids give code a number to tell options by, and the table ties each id to its row. Where an
 * option accepts a fixed set of words, the row carries a function that returns them; for state
 * groups and output formats that function walks the table which defines them, so a group or format
 * added there appears here with no edit.
 */
#pragma once
// tws-find's options: one row an option, from which the parser, --help and
// the tests of the man page and the completions read.
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/states.h"
#include "output/finder_formats.h"

namespace ts {
namespace finder_options {

// The state groups -s takes, in the order of the rows of StateGroups.
inline std::vector<std::string> StateGroupWords() {
    std::vector<std::string> words;
    // Nothing is filtered or sorted: GroupWords in the searches walks the same rows, so the -s
    // error messages name the same groups in the same order.
    for (const StateGroupRow& g : StateGroups) words.push_back(g.Word);
    return words;
}

// The names keep the order of Formats. FinderSink::Writer uses what FindFormat returns for
// opt.format at once, so the name must be one that it finds.
inline std::vector<std::string> FormatWords() {
    std::vector<std::string> names;
    for (const FormatInfo& f : Formats) names.push_back(f.Name);
    return names;
}

// The options by name, read the GNU way; --help shows them in this order.
// A new option is one row here.
enum OptionId { OptData = 1, OptStates, OptLimit, OptPick, OptFormat, OptSort, OptJobs, OptReport,
                // Ids count from 1, which leaves 0 as no option's id. They don't follow the
                // table's order (OptLimit is 3, its row the fifth), so an id is no index into
                // OptionTable. A new row needs its own id here.
                OptCp437, OptHelp, OptVersion, OptSoundex, OptGedcomOut, OptClass, OptFuzzy,
                OptAccept, OptReview, OptChoices, OptLiving, OptFamilyLines };
// A short letter of 0 means the option has only its long name, and the value's name is nullptr
// exactly where the flag before the id is false. An @ in the help text marks the place of the
// words, so a row with @ ends with a function and the others have none. A new sort word also needs
// a branch in FinderSink::Close, which sorts by state for whatever is neither distance nor name.
inline const std::vector<OptionRow> OptionTable = {
    {"data", 'd', true, OptData, "DIR",
     "the state files' directory; otherwise TOWNSCOPE_DATA, the current directory when it "
     "holds one, $XDG_DATA_HOME/townscope, ../share/townscope beside the program's bin "
     "directory, each townscope folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share)"},
    {"states", 's', true, OptStates, "STATES",
     "the states searched: abbreviations separated by commas (co,nm), or a group: @ "
     "(the default all)",
     StateGroupWords},
    {"format", 0, true, OptFormat, "F", "how the records are written: @ (the default text)",
     FormatWords},
    {"sort", 0, true, OptSort, "K",
     "the records sorted by @ (distance around a centre only)",
     [] { return std::vector<std::string>{"distance", "name", "state"}; }},
    {"limit", 0, true, OptLimit, "N",
     "at most N lines or records (from 1); without --sort the search ends at the Nth"},
    {"pick", 0, true, OptPick, "N", "near-place: the Nth place of the name as the centre"},
    {"class", 0, true, OptClass, "NAME",
     "only places of this GNIS feature class (any case, repeatable), as the TWS.XX.ids files "
     "give it; a place without a class is left out"},
    {"fuzzy", 0, false, OptFuzzy, nullptr,
     "when city or county finds nothing, its near misses are the results"},
    {"report", 0, false, OptReport, nullptr,
     "the report exactly as the results browser saves it"},
    {"cp437", 0, false, OptCp437, nullptr,
     "code page 437 both ways: the lines in the state files' bytes (on a terminal, their "
     "control bytes as glyphs), and the names typed read as code page 437 bytes, not UTF-8"},
    {"soundex", 0, true, OptSoundex, "S", "the sound code of the sounds-like searches: @",
     [] { return std::vector<std::string>{"classic", "nara", "dm"}; }},
    {"jobs", 'j', true, OptJobs, "N",
     "N states searched at a time (default: the usable processors; fewer when the system "
     "gives fewer threads); the output is the same"},
    {"gedcom-out", 0, true, OptGedcomOut, "OUT",
     "resolve: a copy of the GEDCOM file with the positions of the places resolved"},
    {"accept", 0, true, OptAccept, "KINDS",
     "resolve: --gedcom-out also writes these answers, separated by commas: @",
     [] { return std::vector<std::string>{"soundex", "fuzzy", "state", "county"}; }},
    {"review", 0, false, OptReview, nullptr,
     "resolve: the review file: the places of FILE a person should look at, most used first, "
     "with a column for a choice"},
    {"choices", 0, true, OptChoices, "CHOICES",
     "resolve: the choices of a review file put in (with --review, kept in the new one)"},
    {"living", 0, true, OptLiving, "L",
     "atlas: the people taken for living left out (leave-out, the default) or put in "
     "(include)"},
    {"family-lines", 0, false, OptFamilyLines, nullptr,
     "atlas: a line from each parent's birthplace to the child's"},
    {"help", 'h', false, OptHelp, nullptr, "this help"},
    {"version", 'V', false, OptVersion, nullptr, "the version and the licence"}};

}  // namespace finder_options
}  // namespace ts
