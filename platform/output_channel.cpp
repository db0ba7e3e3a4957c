#include "platform/output_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/unique_fd.h"
#include "platform/file_beside.h"
#include "platform/stop_signals.h"

namespace ts {

namespace {

struct sigaction g_oldPipe {};
bool g_pipeInstalled = false;

// True when a program of that name is on the PATH.
bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    for (const char* start = path;; ++start) {
        const char* end = std::strchr(start, ':');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        const std::string dir = length == 0 ? std::string(".") : std::string(start, length);
        if (access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (!end)
            return false;
        start = end;
    }
}

// Starts argv with its standard input on a pipe; its own output is silenced
// so it cannot write over the screen.
int StartPiped(OutputChannel& ch, const std::vector<const char*>& argv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return ErrorDeviceNotReady;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return ErrorDeviceNotReady;
    }
    if (pid == 0) {
        // A group of its own, so that ending the program ends all of it.
        setpgid(0, 0);
        dup2(fds[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    setpgid(pid, pid);
    // A stop signal ends the command with the program, wherever it is noticed.
    SetStopGroup(pid);
    close(fds[0]);
    // The program never blocks on a command that reads nothing: a full pipe
    // is waited for with the keyboard watched.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    ch.owned.Reset(fds[1]);
    ch.fd = fds[1];
    ch.child = pid;
    return 0;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// True when the process has ended; it is left unreaped.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends the command behind a pipe: SIGTERM to its group, a grace for its
// leader, a moment for the rest, and SIGKILL to whatever of it is left. The
// leader stays unreaped until then, so the group's number cannot pass to
// another process meanwhile.
void EndCommand(OutputChannel& ch) {
    ch.owned.Reset();
    ch.fd = -1;
    if (ch.child <= 0)
        return;
    const pid_t group = ch.child;
    kill(-group, SIGTERM);
    for (int waited = 0; waited < 1000 && !HasEnded(group); waited += 20) poll(nullptr, 0, 20);
    poll(nullptr, 0, 50);
    kill(-group, SIGKILL);
    int status = 0;
    RetryInterrupted([&] { return waitpid(group, &status, 0); });
    SetStopGroup(0);
    ch.child = -1;
}

// A printing given up through giveUp.
int GivenUp(OutputChannel& ch) {
    EndCommand(ch);
    ch.systemError = ECANCELED;
    return ErrorDeviceNotReady;
}

// True when giveUp, asked once a slice has passed since it was last asked,
// says to give up.
bool AskGiveUp(OutputChannel& ch) {
    if (!ch.giveUp)
        return false;
    const long long now = NowMs();
    if (now - ch.waitMarkMs < WaitSliceMs)
        return false;
    ch.waitMarkMs = now;
    return ch.giveUp();
}

// Waits for a full channel to take more, a slice at a time; false when it was
// given up.
bool AwaitWritable(OutputChannel& ch) {
    if (ch.waitMarkMs == 0)
        ch.waitMarkMs = NowMs();
    else if (AskGiveUp(ch))
        return false;
    pollfd fds[2] = {{ch.fd, POLLOUT, 0}, {StopSignalFd(), POLLIN, 0}};
    poll(fds, 2, WaitSliceMs);
    StopIfSignalled();
    return true;
}

// A descriptor that becomes readable when the process ends, or -1 where the
// system has none (the wait then looks every slice).
int ProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Waits for the command behind a pipe to end, with the stop signals and
// giveUp watched. False when it was given up (it is then still running).
bool AwaitCommand(OutputChannel& ch, int& status) {
    const int processFd = ProcessFd(ch.child);
    ch.waitMarkMs = NowMs();
    bool ended = false;
    for (;;) {
        const pid_t r = RetryInterrupted([&] { return waitpid(ch.child, &status, WNOHANG); });
        if (r == ch.child) {
            ended = true;
            break;
        }
        if (r < 0) {
            status = -1;
            ended = true;
            break;
        }
        if (AskGiveUp(ch))
            break;
        pollfd fds[2] = {{StopSignalFd(), POLLIN, 0}, {processFd, POLLIN, 0}};
        const int timeout = ch.giveUp || processFd < 0 ? WaitSliceMs : -1;
        poll(fds, 2, timeout);
        StopIfSignalled();
    }
    if (processFd >= 0)
        close(processFd);
    return ended;
}

int Failed(OutputChannel& ch, int err) {
    ch.systemError = err;
    return ErrorFromErrno(err, ch.printer);
}

}  // namespace

OutputChannel::~OutputChannel() {
    AbandonChannel(*this);
}

int ErrorFromErrno(int err, bool printer) {
    switch (err) {
        case 0: return 0;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ErrorDiskFull;
        case EIO:
        case EROFS:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case EPIPE:
        case EBUSY: return ErrorDeviceNotReady;
        default: break;
    }
    // Whatever keeps the report from reaching a printer is the printer not ready.
    if (printer)
        return ErrorDeviceNotReady;
    switch (err) {
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ: return ErrorBadFileName;
        case ENOENT:
        case ENOTDIR: return ErrorPathNotFound;
        default: return ErrorAccess;
    }
}

void InstallDeviceErrorHandling() {
    if (g_pipeInstalled)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &g_oldPipe);
    g_pipeInstalled = true;
}

void RemoveDeviceErrorHandling() {
    if (!g_pipeInstalled)
        return;
    sigaction(SIGPIPE, &g_oldPipe, nullptr);
    g_pipeInstalled = false;
}

namespace {

// The directory part of a path with its slash ("./" for none), and the rest.
void SplitPath(const std::string& path, std::string& dir, std::string& base) {
    const size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of links that leads to no file ends: the path of the missing
// file, each relative link read from the directory of the link that holds it.
int DanglingEnd(const std::string& name, std::string& end, int& systemError) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 && errno != ENOENT) {
            systemError = errno;
            return ErrorFromErrno(systemError, false);
        }
        // The missing file, or a file made meanwhile: either way the end.
        if (!S_ISLNK(st.st_mode)) {
            end = path;
            return 0;
        }
        std::string text(4096, '\0');
        const ssize_t n = readlink(path.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<size_t>(n) == text.size()) {
            systemError = n < 0 ? errno : ENAMETOOLONG;
            return ErrorFromErrno(systemError, false);
        }
        text.resize(static_cast<size_t>(n));
        if (text.empty() || text[0] != '/') {
            std::string dir, base;
            SplitPath(path, dir, base);
            text = dir + text;
        }
        path = text;
    }
    systemError = ELOOP;
    return ErrorFromErrno(systemError, false);
}

}  // namespace

int ResolveSaveTarget(const std::string& name, SaveTarget& target, int& systemError) {
    target = SaveTarget{};
    systemError = 0;
    if (name.empty())
        return ErrorBadFileName;
    struct stat entry {};
    target.link = lstat(name.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
        char* full = realpath(name.c_str(), nullptr);
        if (!full) {
            systemError = errno;
            return ErrorFromErrno(systemError, false);
        }
        target.path = full;
        std::free(full);
        target.exists = true;
        target.regular = S_ISREG(st.st_mode);
        target.directory = S_ISDIR(st.st_mode);
        target.device = st.st_dev;
        target.inode = st.st_ino;
        return 0;
    }
    if (errno != ENOENT) {
        systemError = errno;
        return ErrorFromErrno(systemError, false);
    }
    // A dangling link: the save creates the file it names.
    std::string missing = name;
    if (target.link)
        if (const int error = DanglingEnd(name, missing, systemError); error != 0)
            return error;
    std::string dir, base;
    SplitPath(missing, dir, base);
    char* full = realpath(dir.c_str(), nullptr);
    if (!full) {
        systemError = errno;
        // Where a link leads into a directory that is not there, the file
        // cannot be created: the system says why when that is tried.
        if (target.link && systemError == ENOENT) {
            systemError = 0;
            target.path = missing;
            return 0;
        }
        return ErrorFromErrno(systemError, false);
    }
    target.path = std::string(full) + (std::string(full) == "/" ? "" : "/") + base;
    std::free(full);
    return 0;
}

bool SaveReplacesEntry(const SaveTarget& target) {
    return (target.exists && target.regular) || (target.link && !target.exists);
}

bool IsSameFile(const std::string& path, const SaveTarget& target) {
    struct stat st {};
    return target.exists && stat(path.c_str(), &st) == 0 && st.st_dev == target.device &&
           st.st_ino == target.inode;
}

int OpenSaveFile(OutputChannel& ch, const SaveTarget& target) {
    AbandonChannel(ch);
    ch.printer = false;
    if (target.directory)
        return Failed(ch, EISDIR);
    if (target.exists && !target.regular) {
        // A device or a FIFO is written as it is, and never waited for: a
        // FIFO with no reader fails at once.
        const int fd = open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return Failed(ch, errno);
        ch.owned.Reset(fd);
        ch.fd = fd;
        return 0;
    }
    const size_t slash = target.path.find_last_of('/');
    const std::string pattern =
        target.path.substr(0, slash + 1) + "." + target.path.substr(slash + 1) + ".XXXXXX";
    std::string failed;
    if (const int err = OpenBeside(ch.beside, pattern, target.path, ReplacementMode(target.path),
                                   failed);
        err != 0)
        return Failed(ch, err);
    ch.fd = ch.beside.fd.Get();
    return 0;
}

void AttachStream(OutputChannel& ch, int fd) {
    AbandonChannel(ch);
    ch.fd = fd;
}

std::string HomeExpanded(const std::string& path) {
    if (path != "~" && path.compare(0, 2, "~/") != 0)
        return path;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + path.substr(1) : path;
}

bool LooksLikeCommand(const std::string& setting) {
    return !setting.empty() && setting[0] != '|' &&
           setting.find_first_of("<>|;&") != std::string::npos;
}

int OpenPrinter(OutputChannel& ch, const std::string& setting) {
    AbandonChannel(ch);
    ch.printer = true;
    ch.systemError = 0;
    InstallDeviceErrorHandling();
    if (setting.empty()) {
        if (!OnPath("lp"))
            return ErrorNoPrinter;
        return StartPiped(ch, {"lp", nullptr});
    }
    if (setting[0] == '|') {
        const std::string command = setting.substr(1);
        return StartPiped(ch, {"/bin/sh", "-c", command.c_str(), nullptr});
    }
    const std::string path = HomeExpanded(setting);
    // A command written without its | ("cat > file") names no file: none
    // is made by that name, and the printer's message says to add the |.
    struct stat st {};
    if (LooksLikeCommand(setting) && stat(path.c_str(), &st) != 0)
        return Failed(ch, ENOENT);
    // Non-blocking for good: a device or FIFO that takes nothing is waited
    // for with the keyboard watched, never blocked on.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return Failed(ch, errno);
    ch.owned.Reset(fd);
    ch.fd = fd;
    return 0;
}

namespace {

int WriteAll(OutputChannel& ch, const char* data, size_t n) {
    if (ch.fd < 0)
        return ch.printer ? ErrorDeviceNotReady : ErrorAccess;
    while (n > 0) {
        // A stop signal that interrupts the write ends the program at once.
        const ssize_t w = RetryInterrupted([&] { return write(ch.fd, data, n); }, StopIfSignalled);
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody to ask whether to wait: fail rather than hang.
            if (!ch.giveUp)
                return Failed(ch, errno);
            if (!AwaitWritable(ch))
                return GivenUp(ch);
            continue;
        }
        if (w < 0)
            return Failed(ch, errno);
        if (w == 0)
            return Failed(ch, ENOSPC);
        data += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace

int WriteLine(OutputChannel& ch, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return WriteAll(ch, line.data(), line.size());
}

int WriteChar(OutputChannel& ch, char c) {
    return WriteAll(ch, &c, 1);
}

int CloseChannel(OutputChannel& ch) {
    int result = 0;
    if (ch.beside.fd.Valid()) {
        // A save: renamed over its target only when every byte is on the disk.
        std::string failed;
        if (const int err = FinishBeside(ch.beside, failed); err != 0)
            result = Failed(ch, err);
        ch.fd = -1;
    } else if (ch.owned.Valid()) {
        if (const int err = ch.owned.Close(); err != 0 && err != EINTR)
            result = Failed(ch, err);
    }
    ch.fd = -1;
    if (ch.child > 0) {
        int status = 0;
        if (!AwaitCommand(ch, status)) {
            result = GivenUp(ch);
        } else {
            if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                result = ErrorDeviceNotReady;
            SetStopGroup(0);
            ch.child = -1;
        }
    }
    return result;
}

void AbandonChannel(OutputChannel& ch) {
    if (ch.beside.fd.Valid())
        AbandonBeside(ch.beside);
    ch.owned.Reset();
    ch.fd = -1;
    // An unfinished job is not left to print half a report.
    EndCommand(ch);
}

}  // namespace ts
