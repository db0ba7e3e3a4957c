#pragma once
// The command lines of the three programs, read the GNU way (getopt_long):
// --name value and --name=value, -x value and -xvalue, options before and
// after the words, and -- ending the options. A word that looks like a
// negative number (-104.98) is a word: west longitudes are typed so.
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// One option of a program: one row of its table, from which the parser,
// --help and the tests of the man page and the completions all read.
struct OptionRow {
    const char* longName;  // without the dashes
    char shortName;        // 0: none
    bool takesValue;
    int id;  // what the program calls the option
    const char* argument = nullptr;  // the value's name in --help: DIR, N
    // Its line in --help; an @ stands for its words joined ("a, b or c").
    const char* help = nullptr;
    // The values it takes from a fixed list (what a completion offers);
    // none for a value typed freely.
    std::vector<std::string> (*words)() = nullptr;
};

// "a, b or c".
std::string JoinedWords(const std::vector<std::string>& words, const char* lastJoin = "or");
// Whether value is one of the option's words.
bool AmongWords(const OptionRow& option, const std::string& value);
// The option of the table with this id.
const OptionRow& OptionById(const std::vector<OptionRow>& specs, int id);

// The options part of --help: a line for each row ("  -d, --data DIR" and
// its text from column 25), wrapped at 79 columns.
std::string OptionsHelp(const std::vector<OptionRow>& specs);

struct GivenOption {
    int id = 0;
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> words;    // in the order given
    std::string error;                 // empty when the line is well formed
};

// Reads argv against the table. An unknown option, a missing value or a
// value given to an option without one is an error, named in the text.
CommandLine ReadCommandLine(int argc, char** argv, const std::vector<OptionRow>& specs);

// Writes a program's --help or --version text to standard output and closes
// it. The exit status: 0, or 2 with "PROGRAM: cannot write to standard
// output: REASON" on standard error when the text did not all go out (a full
// disk, /dev/full, a closed pipe).
int WriteProgramText(const char* program, std::string_view text);

// Runs a program's body and turns running out of memory (std::bad_alloc)
// or of threads and other system resources (std::system_error) into one
// line on standard error saying what ran out, and exit status 2, instead
// of an abort. A file-size limit (SIGXFSZ) is ignored for the run: a write
// it stops fails, and is reported as a full disk is.
// hint, when given, follows "out of memory": what the user can do about it.
int RunReportingExhaustion(const char* program, int (*body)(int, char**), int argc, char** argv,
                           const char* hint = nullptr);

// Digits only, no sign, no blanks: the numbers of options (-j 4, --limit 10).
bool OptionNumber(const std::string& text, long long& out);

}  // namespace ts
