#pragma once
// The one output channel of printing and saving: a file, a printer device, or
// a command the report is piped into. Every operation answers with the
// program's error number: 0 success, 53 bad name, 61 disk full, 71 device not
// ready, another non-zero number for anything else; the system's own error
// behind a failure is kept beside it for its description.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/unique_fd.h"
#include "platform/file_beside.h"

namespace ts {

constexpr int ErrorBadFileName = 53;
constexpr int ErrorDiskFull = 61;
constexpr int ErrorDeviceNotReady = 71;
constexpr int ErrorPathNotFound = 76;
constexpr int ErrorAccess = 75;
// No print command at all: TOWNSCOPE_PRINTER is empty and lp is not installed.
constexpr int ErrorNoPrinter = 68;
// How often a waiting channel looks at the keyboard through giveUp.
constexpr int WaitSliceMs = 50;

// A path with ~/ (or ~ alone) at its start taken from $HOME; any other path,
// or no HOME, as it is.
std::string HomeExpanded(const std::string& path);

struct OutputChannel {
    // The descriptor the channel opened (a pipe, a device, a printer file),
    // closed with it.
    UniqueFd owned;
    // The descriptor written: owned's, the save's beside, or a standard
    // stream the channel only writes to (never closed through this).
    int fd = -1;
    pid_t child = -1;    // the spooler or command behind a pipe
    bool printer = false;
    // A save is written under a temporary name beside its target and renamed
    // over it only when every byte is written; fd is then its descriptor.
    FileBeside beside;
    int systemError = 0;  // errno of the last failure, 0 when none
    // Asked about every WaitSliceMs while a printer takes no more of the
    // report or its command does not end; true gives the printing up: the
    // command is ended and the operation fails as a printer not ready (71,
    // ECANCELED). Without it a write that would block fails at once, and a
    // command is waited for until it ends.
    std::function<bool()> giveUp;
    long long waitMarkMs = 0;  // when giveUp was last asked, or the wait began

    OutputChannel() = default;
    OutputChannel(const OutputChannel&) = delete;
    OutputChannel& operator=(const OutputChannel&) = delete;
    // An unfinished channel is abandoned: closed, its temporary file removed.
    ~OutputChannel();
};

// The error number for a failed system call's errno.
int ErrorFromErrno(int err, bool printer);

// Starts the device-error handling: a closed printer pipe becomes an error,
// not the end of the program.
void InstallDeviceErrorHandling();
void RemoveDeviceErrorHandling();

// Where a save name leads: the full path with links resolved, and what is
// there now. A dangling link leads to the file it names: that file is the one
// a save creates.
struct SaveTarget {
    std::string path;
    bool exists = false;
    bool regular = false;
    bool directory = false;
    bool link = false;  // the name itself is a symbolic link, dangling or not
    dev_t device = 0;
    ino_t inode = 0;
};
// Fills the target for a name; the directory must exist (for a dangling
// link, the directory of the file it names is tried only when the file is
// created). Returns an error number (with the errno in systemError) when it
// cannot be resolved.
int ResolveSaveTarget(const std::string& name, SaveTarget& target, int& systemError);
// True when saving there replaces something already there: a regular file,
// or the name's link (dangling or not) with what it leads to. A device or
// FIFO is written into, not replaced; a directory is refused.
bool SaveReplacesEntry(const SaveTarget& target);
// True when the file at path is the target's file (the same inode).
bool IsSameFile(const std::string& path, const SaveTarget& target);

// Opens a save: a new temporary file beside a regular or missing target
// (created exclusively, never through a link); any other target, such as a
// device, is opened as it is, without waiting for it.
int OpenSaveFile(OutputChannel& ch, const SaveTarget& target);
// A descriptor the caller keeps open, such as standard output.
void AttachStream(OutputChannel& ch, int fd);
// Opens "LPT1": setting is a device or file path (~/ for the home
// directory), "|command", or empty for the system's spooler (lp); without a
// spooler there is no printer (71).
// A setting that opens no file there, of a command written without its |
// ("cat > file", "lpr -P x | y"), is not made as a file: ENOENT.
int OpenPrinter(OutputChannel& ch, const std::string& setting);
// A setting with a shell's redirection or joining in it, not beginning with |.
bool LooksLikeCommand(const std::string& setting);
// The text followed by CR LF.
int WriteLine(OutputChannel& ch, std::string_view text);
int WriteChar(OutputChannel& ch, char c);
// Finishes: closes (a failed close is an error), renames a temporary file
// over its target; for a pipe, a command that ended in failure is a printer
// error. After a failure nothing of a save remains but the old file.
int CloseChannel(OutputChannel& ch);
// Closes without finishing: a temporary file is removed, a command is ended.
void AbandonChannel(OutputChannel& ch);

}  // namespace ts
