#pragma once
// The one output channel of printing and saving: a file, a printer device, or
// a command the report is piped into. Every operation answers with the
// program's error number: 0 success, 53 bad name, 61 disk full, 71 device not
// ready, another non-zero number for anything else.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace ts {

constexpr int ErrorBadFileName = 53;
constexpr int ErrorDiskFull = 61;
constexpr int ErrorDeviceNotReady = 71;
constexpr int ErrorPathNotFound = 76;
constexpr int ErrorAccess = 75;

struct OutputChannel {
    int fd = -1;
    pid_t child = -1;  // the spooler or command behind a pipe
    bool printer = false;
};

// The error number for a failed system call's errno.
int ErrorFromErrno(int err, bool printer);

// Starts the device-error handling: a closed printer pipe becomes an error,
// not the end of the program.
void InstallDeviceErrorHandling();
void RemoveDeviceErrorHandling();

// Creates or replaces the named file.
int CreateOutputFile(OutputChannel& ch, const std::string& name);
// Opens "LPT1": setting is a device or file path, "|command", or empty for
// the system's spooler (lp); without a spooler there is no printer (71).
int OpenPrinter(OutputChannel& ch, const std::string& setting);
// The text followed by CR LF.
int WriteLine(OutputChannel& ch, std::string_view text);
int WriteChar(OutputChannel& ch, char c);
// Closes; for a pipe, a command that ended in failure is a printer error.
int CloseChannel(OutputChannel& ch);

}  // namespace ts
