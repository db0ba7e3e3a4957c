// Townscope Explorer: the places of the 50 states, searched on an 80 x 25 screen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "platform/curses_terminal.h"
#include "platform/output_channel.h"

int main(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    ts::CursesTerminal terminal;
    std::string why;
    if (!terminal.Start(why)) {
        std::fprintf(stderr, "townscope: %s\n", why.c_str());
        return 1;
    }
    ts::Program program;
    program.con.terminal = &terminal;
    program.con.screen.monochromeAdapter = !terminal.HasColours();
    if (const char* printer = std::getenv("TOWNSCOPE_PRINTER"))
        program.out.PrinterSetting = printer;
    ts::InstallDeviceErrorHandling();
    ts::StartProgram(program, tail);
    ts::SearchDialogue(program);
    ts::RemoveDeviceErrorHandling();
    return 0;
}
