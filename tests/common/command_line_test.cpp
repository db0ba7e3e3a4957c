/*
 * Checks how ReadCommandLine splits arguments into options and words, and which strings
 * OptionNumber accepts. Each case passes through Read, which builds an argv, parses it against
 * Specs and flattens the result or the error into one string to compare. The expected strings
 * therefore depend on the option ids and on Read's spacing.
 */
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ts {

namespace {

// These values appear as digits in the expected strings, so reordering them breaks the cases:
// Report is 5, hence "5=".
enum { Data = 1, Format, Limit, Help, Report };

const std::vector<OptionRow> Specs = {{"data", 'd', true, Data},
                                       {"format", 0, true, Format},
                                       {"limit", 0, true, Limit},
                                       {"help", 'h', false, Help},
                                       {"report", 0, false, Report}};

// The line as "id=value" for each option, then "| words".
std::string Read(std::vector<std::string> args) {
    // Must precede taking the pointers below, since inserting can move the strings they point
    // into.
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The terminating null is not counted in the size passed as argc.
    argv.push_back(nullptr);
    const CommandLine line = ReadCommandLine(static_cast<int>(args.size()), argv.data(), Specs);
    if (!line.error.empty())
        return "error: " + line.error;
    std::ostringstream out;
    // The space follows even an empty value, so -h reads as "4= |".
    for (const GivenOption& o : line.options) out << o.id << "=" << o.value << " ";
    out << "|";
    for (const std::string& w : line.words) out << " " << w;
    return out.str();
}

}  // namespace

// The GNU forms of options, words anywhere, "--" and negative numbers as words.
TEST(CommandLine, GnuForms) {
    const struct {
        std::vector<std::string> args;
        const char* read;
    } cases[] = {
        {{"--format=csv", "city", "x"}, "2=csv | city x"},
        {{"--format", "csv", "city", "x"}, "2=csv | city x"},
        {{"city", "-d", "dir", "x", "--report"}, "1=dir 5= | city x"},
        {{"-ddir", "x"}, "1=dir | x"},
        {{"city-partial", "--", "-ville"}, "| city-partial -ville"},
        {{"near", "39.74", "-104.98", "5"}, "| near 39.74 -104.98 5"},
        {{"near", "39.74", "-.5", "5"}, "| near 39.74 -.5 5"},
        {{"--limit", "-3"}, "3=-3 |"},
        {{"--bogus"}, "error: unknown option --bogus"},
        {{"--bogus=1"}, "error: unknown option --bogus"},
        {{"-q"}, "error: unknown option -q"},
        {{"--format"}, "error: option --format needs a value"},
        {{"-d"}, "error: option -d needs a value"},
        {{"--report=yes"}, "error: option --report takes no value"},
        {{"-h"}, "4= |"},
    };
    // The failure message uses args[0], so a case needs at least one argument.
    for (const auto& c : cases) EXPECT_EQ(Read(c.args), c.read) << c.args[0];
}

// Numbers in options are digits only.
TEST(CommandLine, OptionNumbers) {
    long long n = 0;
    EXPECT_TRUE(OptionNumber("12", n));
    EXPECT_EQ(n, 12);
    // The empty string is refused too, not read as zero.
    for (const char* bad : {"", " 4", "4 ", "+4", "-4", "0x10", "1e3", "4.0"})
        EXPECT_FALSE(OptionNumber(bad, n)) << "'" << bad << "'";
}

}  // namespace ts
