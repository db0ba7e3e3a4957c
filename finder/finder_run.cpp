#include "finder/finder_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "platform/processors.h"

namespace ts {

// Every line tws-find writes on standard error goes through the one guard:
// what it echoes of the command line, the environment or the files never
// reaches the terminal as an order.
void Say(const std::string& message) {
    std::fprintf(stderr, "tws-find: %s\n", GuardedText(message).c_str());
}

void Fail(const std::string& message) {
    throw FinderFailure{message, 2};
}

// Digits only: no blanks, no sign, nothing the C library would skip.
bool WholeNumber(const std::string& s, long long& out) {
    if (!AllDigits(s))
        return false;
    errno = 0;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0;
}

// Output cut short is a failure, never a quiet success.
int OutputFailure(int error) {
    Say(std::string("cannot write to standard output: ") + std::strerror(error != 0 ? error : EIO));
    return 2;
}

bool WriteOut(std::string_view bytes) {
    errno = 0;
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// The last buffered bytes and the close itself can fail too (a full disk
// often shows only there).
int FinishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return OutputFailure(errno);
    if (std::fclose(stdout) != 0)
        return OutputFailure(errno);
    return status;
}

// A name as typed in the shell: UTF-8 turned into the files' code page 437,
// unless --cp437 says the bytes are code page 437 already.
std::string NameArgument(const FinderOptions& opt, const std::string& text) {
    if (opt.cp437)
        return TrimBlanks(text);
    bool cut = false;
    return Cp437Name(text, text.size() + 1, cut);
}

// The spellings of a typed name whose Daitch-Mokotoff codes are its own: a
// Romanian t with a cedilla or comma (which code page 437 has not) as t or
// ts. One spelling under the other schemes, or of code page 437 bytes.
std::vector<std::string> Spellings(const FinderOptions& opt, const std::string& typed) {
    if (opt.cp437 || opt.scheme != SoundexScheme::DaitchMokotoff)
        return {typed};
    return TCommaSpellings(typed);
}

int Radius(const std::string& text) {
    long long r = 0;
    if (!WholeNumber(text, r) || r < 2 || r > 99)
        Fail("radius must be a whole number from 2 to 99 miles");
    return static_cast<int>(r);
}

int Jobs(const FinderOptions& opt) {
    return opt.jobs > 0 ? opt.jobs : UsableProcessors();
}

// A typed centre coordinate in any form, as the ddmmss text the program's
// own forms give.
TypedCoordinate CentreText(const std::string& typed, bool latitude) {
    TypedCoordinate c;
    std::string message;
    if (!ReadTypedCoordinate(typed, latitude, c, message))
        Fail(message);
    return c;
}

}  // namespace ts
