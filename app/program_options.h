#pragma once
// townscope's options: one row an option, from which the parser, --help and
// the tests of the man page and the completions read.
#include <string>
#include <vector>

#include "common/command_line.h"

namespace ts {
namespace program_options {

// The options by name; --help shows them in this order.
enum OptionId { OptData = 1, OptHelp, OptVersion, OptSoundex };
inline const std::vector<OptionRow> OptionTable = {
    {"data", 'd', true, OptData, "DIR",
     "read the state files (TWS.XX) from DIR; otherwise TOWNSCOPE_DATA, the current "
     "directory when it holds one, $XDG_DATA_HOME/townscope, ../share/townscope beside the "
     "program's bin directory, then the townscope folder of "
     "each of $XDG_DATA_DIRS (/usr/local/share:/usr/share)"},
    {"soundex", 0, true, OptSoundex, "S",
     "the sound code of the sounds-like searches: @ (classic, the program's own, is the "
     "default; nara the National Archives' census Soundex, dm Daitch-Mokotoff)",
     [] { return std::vector<std::string>{"classic", "nara", "dm"}; }},
    {"help", 'h', false, OptHelp, nullptr, "this help"},
    {"version", 'V', false, OptVersion, nullptr, "the version and the licence"}};

}  // namespace program_options
}  // namespace ts
