// Townscope Explorer: the places of the 50 states, searched on an 80 x 25 screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/colour_lists.h"
#include "app/program_options.h"
#include "app/program.h"
#include "common/command_line.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "platform/curses_terminal.h"
#include "platform/data_directory.h"
#include "platform/output_channel.h"
#include "names/phonetic.h"

namespace {

using namespace ts::program_options;

const char* const Usage =
    "usage: townscope [-d DIR] [--soundex classic|nara|dm] [M]\n"
    "       townscope --help | --version\n"
    "Townscope Explorer: a full-screen gazetteer of the places of the 50 states.\n"
    "  M                     the monochrome colour list (so does NO_COLOR)\n"
    "Options:\n";

const char* const Environment =
    "Environment:\n"
    "  TOWNSCOPE_PRINTER     where Alt+P prints: a device or file, |command, or empty\n"
    "                        for lp\n"
    "  TOWNSCOPE_SOUNDEX     the sound code, as --soundex gives it\n";

// A usage error: said, and the status main ends with.
int UsageError(const std::string& what) {
    std::fprintf(stderr, "townscope: %s (see townscope --help)\n", ts::GuardedText(what).c_str());
    return 2;
}

// What the screen's pictures may use: colours, and glyphs beyond ASCII and
// line drawing (a VT100 shows no half blocks even where the locale is UTF-8).
void DescribeTerminal(ts::Screen& screen, const ts::CursesTerminal& terminal) {
    screen.monochromeAdapter = !terminal.HasColours();
    const char* term = std::getenv("TERM");
    screen.narrowGlyphs = !terminal.Utf8() || (term && std::strncmp(term, "vt", 2) == 0);
}

}  // namespace

int TownscopeMain(int argc, char** argv) {
    const ts::CommandLine line = ts::ReadCommandLine(argc, argv, OptionTable);
    if (!line.error.empty())
        return UsageError(line.error);
    std::string data;
    // The option wins over the environment.
    const char* soundexEnv = std::getenv("TOWNSCOPE_SOUNDEX");
    std::string soundex = soundexEnv ? soundexEnv : "";
    for (const ts::GivenOption& o : line.options) {
        if (o.id == OptHelp)
            return ts::WriteProgramText(
                "townscope", std::string(Usage) + ts::OptionsHelp(OptionTable) + Environment);
        if (o.id == OptVersion)
            return ts::WriteProgramText(
                "townscope", std::string("townscope ") + TOWNSCOPE_VERSION + "\n" TOWNSCOPE_LICENCE "\n");
        if (o.id == OptData)
            data = o.value;
        if (o.id == OptSoundex)
            soundex = o.value;
    }
    // The one word the program takes is the command tail M, the monochrome
    // colour list; anything else was meant as something the program does not do.
    std::string tail;
    for (const std::string& word : line.words) {
        if (!tail.empty() || ts::UpperAz(ts::TrimBlanks(word)) != "M")
            return UsageError(std::string("unexpected word '").append(word).append("'"));
        tail = word;
    }
    ts::SoundexScheme scheme = ts::SoundexScheme::Classic;
    if (!soundex.empty() && !ts::ParseSoundexScheme(soundex, scheme))
        return UsageError("unknown Soundex scheme '" + soundex + "': classic, nara or dm");
    // NO_COLOR asks for what M asks for, on a terminal driven without colour:
    // bold and reverse only, the look of a monochrome terminal.
    const bool noColour = ts::NoColourAsked(std::getenv("NO_COLOR"));
    if (noColour)
        tail.assign(1, 'M');
    const ts::DataDirectoryChoice choice = ts::FindDataDirectory(data);
    if (const std::string problem = ts::DataDirectoryProblem(choice); !problem.empty()) {
        std::fprintf(stderr, "townscope: %s\n", ts::GuardedText(problem).c_str());
        return 1;
    }

    ts::CursesTerminal terminal;
    std::string why;
    if (!terminal.Start(why, !noColour)) {
        std::fprintf(stderr, "townscope: %s\n", ts::GuardedText(why).c_str());
        return 1;
    }
    ts::Program program;
    program.con.terminal = &terminal;
    DescribeTerminal(program.con.screen, terminal);
    program.run.DataDirectory = choice.directory;
    program.dlg.Query.Scheme = scheme;
    if (const char* printer = std::getenv("TOWNSCOPE_PRINTER"))
        program.out.PrinterSetting = printer;
    ts::InstallDeviceErrorHandling();
    ts::StartProgram(program, tail);
    ts::SearchDialogue(program);
    ts::RemoveDeviceErrorHandling();
    return 0;
}

// The terminal is given back as the program's objects go, before the line
// saying what ran out.
int main(int argc, char** argv) {
    return ts::RunReportingExhaustion("townscope", TownscopeMain, argc, argv);
}
