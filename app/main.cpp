// Townscope Explorer: the places of the 50 states, searched on an 80 x 25 screen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/colour_lists.h"
#include "app/program.h"
#include "platform/curses_terminal.h"
#include "platform/data_directory.h"
#include "platform/output_channel.h"

namespace {

const char* const Usage =
    "usage: townscope [--data DIR] [M]\n"
    "       townscope --help | --version\n"
    "Townscope Explorer: a full-screen gazetteer of the places of the 50 states.\n"
    "  M            the monochrome colour list (so does NO_COLOR)\n"
    "  --data DIR   read the state files (TWS.XX) from DIR; otherwise TOWNSCOPE_DATA,\n"
    "               the current directory when it holds one, $XDG_DATA_HOME/townscope,\n"
    "               then the townscope folder of each of $XDG_DATA_DIRS\n"
    "               (/usr/local/share:/usr/share)\n"
    "  TOWNSCOPE_PRINTER  where Alt+P prints: a device or file, |command, or empty for lp\n";

}  // namespace

int main(int argc, char** argv) {
    std::string tail, data;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("townscope %s\n" TOWNSCOPE_LICENCE "\n", TOWNSCOPE_VERSION);
            return 0;
        }
        if (a == "--data" || a.rfind("--data=", 0) == 0) {
            if (a == "--data" && i + 1 >= argc) {
                std::fprintf(stderr, "townscope: --data needs a directory\n");
                return 2;
            }
            data = a == "--data" ? argv[++i] : a.substr(7);
            continue;
        }
        // The rest is the command tail of the PC program: M picks the monochrome list.
        if (!tail.empty())
            tail += ' ';
        tail += a;
    }
    // NO_COLOR asks for what M asks for, on a terminal driven without colour:
    // bold and reverse only, the look of a monochrome terminal.
    const bool noColour = ts::NoColourAsked(std::getenv("NO_COLOR"));
    if (noColour)
        tail = "M";
    const ts::DataDirectoryChoice choice = ts::FindDataDirectory(data);
    if (choice.directory.empty() || !ts::HoldsStateFiles(choice.directory)) {
        std::fprintf(stderr, "townscope: %s\n", ts::NoStateFilesMessage(choice).c_str());
        return 1;
    }

    ts::CursesTerminal terminal;
    std::string why;
    if (!terminal.Start(why, !noColour)) {
        std::fprintf(stderr, "townscope: %s\n", why.c_str());
        return 1;
    }
    ts::Program program;
    program.con.terminal = &terminal;
    program.con.screen.monochromeAdapter = !terminal.HasColours();
    program.run.DataDirectory = choice.directory;
    if (const char* printer = std::getenv("TOWNSCOPE_PRINTER"))
        program.out.PrinterSetting = printer;
    ts::InstallDeviceErrorHandling();
    ts::StartProgram(program, tail);
    ts::SearchDialogue(program);
    ts::RemoveDeviceErrorHandling();
    return 0;
}
