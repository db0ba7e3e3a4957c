#pragma once
// tws-build's options: one row an option, from which the parser, --help and
// the tests of the man page and the completions read.
#include <string>
#include <vector>

#include "common/command_line.h"

namespace ts {
namespace builder_options {

// The options by name; --help shows them in this order.
enum OptionId { OptOut = 1, OptClass, OptAllClasses, OptMemory, OptHelp, OptVersion };
inline const std::vector<OptionRow> OptionTable = {
    {"output", 'o', true, OptOut, "DIR",
     "write the files into DIR (created if missing; by default the current directory)"},
    {"class", 0, true, OptClass, "NAME",
     "keep rows of this feature class (default Populated Place and Civil); repeatable"},
    {"all-classes", 0, false, OptAllClasses, nullptr, "keep every row"},
    {"memory", 0, true, OptMemory, "SIZE",
     "hold at most SIZE bytes of places read (K, M, G: kilo-, mega-, gigabytes; default "
     "an eighth of the memory, 64M to 4G, at most 4 times the input's bytes), the rest "
     "sorted in a scratch file in DIR, removed as the build ends"},
    {"help", 'h', false, OptHelp, nullptr, "this help"},
    {"version", 'V', false, OptVersion, nullptr, "the version and the licence"}};

}  // namespace builder_options
}  // namespace ts
