/*
 * Reads a command line against a table of option rows, makes the --help text from the same table,
 * and turns failed output or exhausted memory into one line on standard error and status 2.
 * ReadCommandLine has getopt_long walk a copy of the arguments and returns options and words, or
 * stops at the first fault with its error text. OptionsHelp lays out the rows, wrapping through
 * AppendWrapped. getopt_long keeps its state in globals, so ReadCommandLine must not run in two
 * threads at once.
 */
#include "common/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/text_guard.h"

namespace ts {

namespace {

// A mark no option begins with, put before a negative number so that
// getopt_long passes it as a word, and taken off again.
constexpr char WordMark = '\x01';

// A digit must follow the minus, or a stop and a digit: -5 and -.5 are numbers, -x and a lone -
// are not.
bool LooksNegative(const char* a) {
    return a && a[0] == '-' && (std::isdigit(static_cast<unsigned char>(a[1])) ||
                           (a[1] == '.' && std::isdigit(static_cast<unsigned char>(a[2]))));
}

std::string Unmarked(const char* a) {
    if (!a)
        return std::string();
    return a[0] == WordMark ? std::string(a + 1) : std::string(a);
}

// What is wrong with the option getopt_long stopped at: given is the word it
// was in, shortCode the short option's letter when it was one.
std::string OptionError(bool missingValue, const std::string& given, int shortCode,
                        const std::vector<OptionRow>& specs) {
    // A long option's name ends at its '=': --help=3 gives --help. If the table knows that name
    // and no value is missing, the fault is the value.
    if (given.rfind("--", 0) == 0) {
        const std::string name = given.substr(0, given.find('='));
        bool known = false;
        for (const OptionRow& s : specs) known = known || name == std::string("--") + s.longName;
        if (missingValue)
            return "option " + name + " needs a value";
        return known ? "option " + name + " takes no value" : "unknown option " + name;
    }
    const std::string name = shortCode > 0 && shortCode < 0x100
                                 ? std::string("-") + static_cast<char>(shortCode)
                                 : given;
    return missingValue ? "option " + name + " needs a value" : "unknown option " + name;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv, const std::vector<OptionRow>& specs) {
    CommandLine line;
    // getopt_long reorders its argv: it works on a copy, the negative numbers marked.
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) {
        // Even an option's value is marked when it is negative, so whatever getopt_long hands back
        // has to pass through Unmarked.
        const bool mark = i > 0 && LooksNegative(argv[i]);
        texts.push_back(mark ? std::string(1, WordMark) + argv[i] : std::string(argv[i]));
    }
    std::vector<char*> args;
    // The pointers are taken only once texts is complete: a later push_back could move the strings
    // and leave them dangling.
    for (std::string& t : texts) args.push_back(t.data());
    args.push_back(nullptr);

    // A leading '-': words come back in place as option 1; ':' reports a
    // missing value apart from an unknown option.
    std::string shorts = "-:";
    std::vector<option> longs;
    for (const OptionRow& s : specs) {
        if (s.shortName) {
            shorts += s.shortName;
            if (s.takesValue)
                shorts += ':';
        }
        // An option without a letter returns 0x100 + id, clear of the character codes and of the
        // 1, '?' and ':' that stand for words and errors.
        longs.push_back({s.longName, s.takesValue ? required_argument : no_argument, nullptr,
                         s.shortName ? s.shortName : 0x100 + s.id});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // 0 starts the scan afresh, as a second call from a test needs
    // Only a long option sets index, so -1 after a call means a short one. Without the reset each
    // round, a short option would be taken for the long one before it.
    int index = -1;
    for (int c; (c = getopt_long(argc, args.data(), shorts.c_str(), longs.data(), &index)) != -1;
         index = -1) {
        if (c == 1) {
            line.words.push_back(Unmarked(optarg));
            continue;
        }
        // What was read before the fault stays in line, so a caller has to look at error first.
        if (c == '?' || c == ':') {
            line.error = GuardedText(OptionError(c == ':', Unmarked(args[optind - 1]), optopt, specs));
            return line;
        }
        const OptionRow* found = nullptr;
        for (const OptionRow& s : specs)
            if ((index >= 0 && std::strcmp(s.longName, longs[index].name) == 0) ||
                (index < 0 && s.shortName == c))
                found = &s;
        if (!found) {
            line.error = GuardedText("unknown option " + Unmarked(args[optind - 1]));
            return line;
        }
        line.options.push_back({found->id, optarg ? Unmarked(optarg) : std::string()});
    }
    // What follows "--" is words, as given.
    for (int i = optind; i < argc; ++i) line.words.push_back(Unmarked(args[i]));
    return line;
}

std::string JoinedWords(const std::vector<std::string>& words, const char* lastJoin) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += i + 1 == words.size() ? std::string(" ") + lastJoin + " " : ", ";
        out += words[i];
    }
    return out;
}

bool AmongWords(const OptionRow& option, const std::string& value) {
    if (!option.words)
        return false;
    for (const std::string& w : option.words())
        if (w == value)
            return true;
    return false;
}

const OptionRow& OptionById(const std::vector<OptionRow>& specs, int id) {
    for (const OptionRow& s : specs)
        if (s.id == id)
            return s;
    // An id in no row gets this shared empty row, whose static life keeps the reference valid; a
    // found row lives only as long as specs does.
    static const OptionRow none{"", 0, false, 0};
    return none;
}

namespace {

constexpr size_t HelpColumn = 24;  // where an option's text begins
constexpr size_t HelpWidth = 79;

// text from HelpColumn, broken at blanks before HelpWidth.
void AppendWrapped(std::string& out, const std::string& text) {
    size_t at = 0;
    // With no newline in out, rfind gives npos and the unsigned sum wraps round to out.size(), the
    // right column.
    size_t column = out.size() - out.rfind('\n') - 1;
    while (at < text.size()) {
        size_t room = HelpWidth - column;
        // From column 24 the room is 79 - 24 = 55. A blank at at + 55 still serves, as the 55
        // characters before it just fill the line.
        size_t end = text.size() - at <= room ? text.size() : text.rfind(' ', at + room);
        // No blank within reach: a word too long for the line goes out whole, past the width.
        if (end == std::string::npos || end <= at)
            end = text.find(' ', at) == std::string::npos ? text.size() : text.find(' ', at);
        out.append(text, at, end - at);
        at = end < text.size() ? end + 1 : end;
        if (at < text.size()) {
            out += '\n';
            out.append(HelpColumn, ' ');
            column = HelpColumn;
        }
    }
}

}  // namespace

std::string OptionsHelp(const std::vector<OptionRow>& specs) {
    std::string out;
    for (const OptionRow& s : specs) {
        std::string names = "  ";
        if (s.shortName)
            names += std::string("-") + s.shortName + ", ";
        names += std::string("--") + s.longName;
        if (s.takesValue)
            names += std::string(" ") + (s.argument ? s.argument : "VALUE");
        out += names;
        // At least two blanks part names and text: "  -d, --data DIR" is 16 long and gets 8, while
        // names longer than 22 put the text on the next line.
        if (names.size() + 2 > HelpColumn) {
            out += '\n';
            out.append(HelpColumn, ' ');
        } else {
            out.append(HelpColumn - names.size(), ' ');
        }
        std::string text = s.help ? s.help : "";
        // Filled in before the wrapping, so that the joined words count towards the width. Only
        // the first @ is replaced; without a word list it is dropped.
        const size_t mark = text.find('@');
        if (mark != std::string::npos)
            text.replace(mark, 1, s.words ? JoinedWords(s.words()) : std::string());
        AppendWrapped(out, text);
        out += '\n';
    }
    return out;
}

bool OptionNumber(const std::string& text, long long& out) {
    // Eighteen digits fit a long long, so strtoll cannot overflow. Longer text is refused even if
    // it only has zeros in front, and out is left alone on false.
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

int WriteProgramText(const char* program, std::string_view text) {
    errno = 0;
    // A full disk may show only when the buffer is flushed or the file closed, so each step is
    // checked. errno is saved before fclose can change it.
    const bool whole = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int error = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (whole && flushed && closed)
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                 std::strerror(error != 0 ? error : (errno != 0 ? errno : EIO)));
    return 2;
}

int RunReportingExhaustion(const char* program, int (*body)(int, char**), int argc, char** argv,
                           const char* hint) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG, which
    // every writer reports as it reports a full disk, rather than killing
    // the program without a word with part of the answer in the file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Exceptions of other types pass through to the caller, and one thrown in another thread does
    // not get here.
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory%s%s\n", program, hint ? "; " : "", hint ? hint : "");
    } catch (const std::length_error&) {
        std::fprintf(stderr, "%s: out of memory (a text or list too long to hold)%s%s\n", program,
                     hint ? "; " : "", hint ? hint : "");
    } catch (const std::system_error& e) {
        const bool threads = e.code() == std::errc::resource_unavailable_try_again;
        std::fprintf(stderr, "%s: %s: %s\n", program,
                     threads ? "out of threads (no thread could be started)"
                             : "out of a system resource",
                     e.code().message().c_str());
    }
    return 2;
}

}  // namespace ts
