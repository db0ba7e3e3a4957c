#pragma once
// What every command of tws-find shares: the options as read, the one way a
// message goes to standard error, the checked writing of standard output,
// and the readers of a command's words (a name, a radius, a coordinate).
#include <string>
#include <string_view>
#include <vector>

#include "finder/class_filter.h"
#include "finder/typed_centre.h"
#include "names/phonetic.h"

namespace ts {

struct FinderOptions {
    std::string dir;  // empty: the data-directory order
    std::string states = "all";
    long long limit = -1;
    long long pick = 0;
    bool report = false;
    bool fuzzy = false;  // an exact search that finds nothing gives its near misses
    bool cp437 = false;
    bool toTerminal = false;  // standard output is a terminal
    std::string format = "text";
    std::string sort;  // empty: the order of the run
    std::string gedcomOut;  // resolve: the GEDCOM copy with positions
    unsigned accept = 0;    // resolve: the kinds of guess the copy may hold too
    bool review = false;    // resolve: the review list instead of the answers
    std::string choices;    // resolve: the choices file put in
    bool includeLiving = false;  // atlas: the living put in
    bool familyLines = false;    // atlas: parents' birthplaces to the children's
    bool schemeGiven = false;
    int jobs = 0;      // states searched at a time; 0: the processors it may use
    SoundexScheme scheme = SoundexScheme::Classic;
    ClassFilter classes;
    std::vector<std::string> words;  // the command's word first, then its own
    std::vector<std::string> given;  // the long names of the options given, in order
    int shown = 0;  // --help or --version: what to show instead of a command
};

// Every line tws-find writes on standard error goes through the one guard:
// what it echoes of the command line, the environment or the files never
// reaches the terminal as an order.
void Say(const std::string& message);

// A usage or input error travels to the program's main, which says it and
// ends with its status: nothing on the way exits. The one Fail of tws-find
// throws it; a sink never calls it (it answers stop, keeping its failure).
struct FinderFailure {
    std::string message;
    int status = 2;
};
[[noreturn]] void Fail(const std::string& message);

// Standard output, checked at every write, the last flush and the close:
// output cut short is "cannot write to standard output: REASON", status 2.
int OutputFailure(int error);
// False, errno set, when not every byte went out.
bool WriteOut(std::string_view bytes);
// Flushes and closes standard output; the status, or OutputFailure's.
int FinishOutput(int status);

// Digits only: no blanks, no sign, nothing the C library would skip.
bool WholeNumber(const std::string& s, long long& out);
// A name as typed in the shell: UTF-8 turned into the files' code page 437,
// unless --cp437 says the bytes are code page 437 already.
std::string NameArgument(const FinderOptions& opt, const std::string& text);
// The spellings of a typed name whose Daitch-Mokotoff codes are its own: a
// Romanian t with a cedilla or comma (which code page 437 has not) as t or
// ts. One spelling under the other schemes, or of code page 437 bytes.
std::vector<std::string> Spellings(const FinderOptions& opt, const std::string& typed);
// A radius of 2 to 99 miles.
int Radius(const std::string& text);
// A typed centre coordinate in any form.
TypedCoordinate CentreText(const std::string& typed, bool latitude);
// The threads a search may use: -j, or the processors it may run on.
int Jobs(const FinderOptions& opt);

}  // namespace ts
