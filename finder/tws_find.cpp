// tws-find: the program's searches from the command line, one line per match.
// The commands are the rows of FinderCommands (finder/finder_commands.h);
// here the options are read and the row of the first word is run.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/states.h"
#include "common/text.h"
#include "finder/finder_commands.h"
#include "finder/finder_options.h"
#include "finder/finder_run.h"
#include "output/finder_formats.h"
#include "platform/data_directory.h"
#include "search/search_type_info.h"
#include "trees/resolve.h"

namespace {

using namespace ts::finder_options;
using ts::Fail;
using ts::FinishOutput;
using ts::WholeNumber;
using ts::WriteOut;

// What the usage lines of the rows leave to say: the words of TYPE and code,
// the states, the forms of a coordinate.
std::string UsageNotes() {
    std::string types;
    for (const ts::SearchTypeInfo& t : ts::SearchTypes)
        if (!t.FinderCommand.empty())
            types += (types.empty() ? "" : ", ") + std::string(t.FinderCommand);
    return "TYPE: " + types + "\n" +
           "code: each NAME and its sound code, a tab between\n" +
           ts::StatesHelpText() +  // the states beyond the 50 and their groups, from the rows
           "LATITUDE ddmmss or ddmm; LONGITUDE dddmmss, dddmm, ddmmss or ddmm; RADIUS 2 to 99 miles;\n"
           "either may end in its hemisphere as the lines print them: 141641S 2151504W\n"
           "LATITUDE and LONGITUDE may also be degrees: 39.7403 -104.9842, 39.7403N 104.9842W, 39 -89\n"
           "Exit status: 0 something found, 1 nothing found, 2 usage or input error.\n";
}

std::string UsageText() {
    return ts::CommandUsage() + UsageNotes();
}

const char* const Examples =
    "Examples:\n"
    "  tws-find city-sounds smith -s colonies\n"
    "  tws-find near 400215 1051809 10\n"
    "  tws-find --format csv --sort distance near 39.7403 -104.9842 15\n"
    "  tws-find --format geojson -s co city-partial ville > ville.geojson\n"
    "  tws-find --format svg city springfield > springfield.svg\n"
    "  tws-find -s mn --pick 2 near-place \"Saint Paul\" 10\n"
    "  tws-find --format geojson atlas tree.ged > tree.geojson\n";

// The number of --limit or --pick, from 1: digits too many to hold are said
// to be too large, anything else to be no number.
long long LineCount(const std::string& option, const std::string& v, const char* what) {
    long long n = 0;
    if (ts::AllDigits(v) && !WholeNumber(v, n))
        Fail(option + " " + v + " is too large: at most " +
             std::to_string(std::numeric_limits<long long>::max()));
    if (!WholeNumber(v, n) || n < 1)
        Fail(option + " needs " + what + " from 1");
    return n;
}

// The options of the tree commands (resolve, atlas); false for another.
bool TakeTreeOption(ts::FinderOptions& opt, const ts::GivenOption& o) {
    const std::string& v = o.value;
    switch (o.id) {
        case OptAccept: {
            std::string why;
            if (!ts::ParseAccept(v, opt.accept, why))
                Fail(why);
            break;
        }
        case OptReview: opt.review = true; break;
        case OptGedcomOut: opt.gedcomOut = v; break;
        case OptChoices: opt.choices = v; break;
        case OptLiving:
            if (v != "include" && v != "leave-out")
                Fail("--living is leave-out or include");
            opt.includeLiving = v == "include";
            break;
        case OptFamilyLines: opt.familyLines = true; break;
        default: return false;
    }
    return true;
}

// One option into the options.
void TakeOption(ts::FinderOptions& opt, const ts::GivenOption& o) {
    if (TakeTreeOption(opt, o))
        return;
    const std::string& v = o.value;
    switch (o.id) {
        case OptHelp:
        case OptVersion: opt.shown = o.id; break;
        case OptData: opt.dir = v; break;
        case OptStates: opt.states = v; break;
        case OptLimit: opt.limit = LineCount("--limit", v, "a number of lines"); break;
        case OptPick: opt.pick = LineCount("--pick", v, "a line number"); break;
        case OptFormat:
            opt.format = v;
            if (!ts::FindFormat(v))
                Fail("--format is " + ts::JoinedWords(FormatWords()));
            break;
        case OptSort:
            opt.sort = v;
            if (!ts::AmongWords(ts::OptionById(OptionTable, OptSort), v))
                Fail("--sort is " + ts::JoinedWords(ts::OptionById(OptionTable, OptSort).words()));
            break;
        case OptJobs: {
            long long j = 0;
            if (!WholeNumber(v, j) || j < 1 || j > 64)
                Fail("-j needs a number of threads from 1 to 64");
            opt.jobs = static_cast<int>(j);
            break;
        }
        case OptSoundex:
            if (!ts::ParseSoundexScheme(v, opt.scheme))
                Fail("--soundex is classic, nara or dm");
            opt.schemeGiven = true;
            break;
        case OptClass:
            // An empty class would keep no place: every search would find nothing.
            if (ts::TrimBlanks(v).empty())
                Fail("--class needs a feature class name");
            ts::AddClass(opt.classes, v);
            break;
        case OptReport: opt.report = true; break;
        case OptFuzzy: opt.fuzzy = true; break;
        case OptCp437: opt.cp437 = true; break;
        default: break;
    }
}

ts::FinderOptions ReadOptions(int argc, char** argv) {
    const ts::CommandLine line = ts::ReadCommandLine(argc, argv, OptionTable);
    if (!line.error.empty())
        Fail(line.error + " (see --help)");
    ts::FinderOptions opt;
    for (const ts::GivenOption& o : line.options) {
        TakeOption(opt, o);
        for (const ts::OptionRow& row : OptionTable)
            if (row.id == o.id)
                opt.given.emplace_back(row.longName);
    }
    opt.words = line.words;
    opt.toTerminal = isatty(STDOUT_FILENO);
    return opt;
}

// The data directory found, and the options that do not go together refused.
void CheckOptions(ts::FinderOptions& opt) {
    const ts::DataDirectoryChoice data = ts::FindDataDirectory(opt.dir);
    if (data.directory.empty())
        Fail(ts::NoStateFilesMessage(data));
    opt.dir = data.directory;
    struct stat st {};
    if (stat(opt.dir.c_str(), &st) != 0)
        Fail("no such directory: " + opt.dir);
    if (!S_ISDIR(st.st_mode))
        Fail("not a directory: " + opt.dir);
    // A named directory without one state file is a mistake, not "nothing found".
    if (!ts::HoldsStateFiles(opt.dir))
        Fail(ts::NoStateFilesMessage(data));
    const std::string& kind = opt.words[0];
    const bool aroundCentre = kind == "near" || kind == "near-place";
    if (opt.sort == "distance" && !aroundCentre)
        Fail("--sort distance is for near and near-place");
    if (opt.report && (opt.format != "text" || !opt.sort.empty()))
        Fail("--report writes the report as it is: no --format or --sort with it");
    const ts::FormatInfo* format = ts::FindFormat(opt.format);
    const int named = ts::SearchTypeOfCommand(kind);
    if (format->PlacesOnly && named != 0 && !ts::InfoOf(named).MatchesPlaces) {
        std::vector<std::string> placesOnly, others;
        for (const ts::FormatInfo& f : ts::Formats)
            if (f.PlacesOnly)
                placesOnly.push_back(f.Title);
            else if (f.Make && std::string(f.Name) != "text")
                others.push_back(f.Name);
        Fail("county searches have no positions for " + ts::JoinedWords(placesOnly) + "; use " +
             ts::JoinedWords(others));
    }
    if (!format->Make && kind != "resolve" && kind != "atlas")
        Fail(std::string("--format ") + format->Name + " is for resolve: the places of a tree");
}

// --help or --version.
int Show(int shown) {
    const std::string text =
        shown == OptHelp ? UsageText() + "Options:\n" + ts::OptionsHelp(OptionTable) + Examples
                         : std::string("tws-find ") + TOWNSCOPE_VERSION + "\n" TOWNSCOPE_LICENCE "\n";
    if (!WriteOut(text))
        return ts::OutputFailure(errno);
    return FinishOutput(0);
}

// The command line read, the row of its first word checked and run.
int RunCommandLine(int argc, char** argv) {
    ts::FinderOptions opt = ReadOptions(argc, argv);
    if (opt.shown != 0)
        return Show(opt.shown);
    if (opt.words.empty()) {
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    // The words read whole before any data is looked for: a bad radius or
    // coordinate is a usage error whether or not there is data.
    const ts::FinderCommand& command = ts::CheckCommandWords(opt);
    if (command.ReadsData)
        CheckOptions(opt);
    return command.Run(opt);
}

}  // namespace

int FindMain(int argc, char** argv) {
    // Worker threads share the allocator's arenas: memory stays flat, however many.
    mallopt(M_ARENA_MAX, 1);
    // A usage or input error travels here from wherever it was found.
    try {
        return RunCommandLine(argc, argv);
    } catch (const ts::FinderFailure& failure) {
        ts::Say(failure.message);
        return failure.status;
    }
}

int main(int argc, char** argv) {
    return ts::RunReportingExhaustion("tws-find", FindMain, argc, argv);
}
