#include "platform/output_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    close(fds[0]);
    ch.fd = fds[1];
    ch.child = pid;
    return 0;
}

// A stop signal while the channel waits: the command goes with the program.
void StopIfSignalled(OutputChannel& ch) {
    if (StopSignalPending() == 0)
        return;
    if (ch.child > 0)
        kill(-ch.child, SIGTERM);
    ts::StopIfSignalled();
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

int ResolveSaveTarget(const std::string& name, SaveTarget& target, int& systemError) {
    target = SaveTarget{};
    systemError = 0;
    if (name.empty())
        return ErrorBadFileName;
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
    const size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    char* full = realpath(dir.c_str(), nullptr);
    if (!full) {
        systemError = errno;
        return ErrorFromErrno(systemError, false);
    }
    target.path = std::string(full) + (std::string(full) == "/" ? "" : "/") + base;
    std::free(full);
    return 0;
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
        ch.fd = fd;
        return 0;
    }
    const size_t slash = target.path.find_last_of('/');
    std::string temp =
        target.path.substr(0, slash + 1) + "." + target.path.substr(slash + 1) + ".XXXXXX";
    // mkostemp creates exclusively, so a link planted under the name is never followed.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failed(ch, errno);
    mode_t mode = 0;
    struct stat st {};
    if (target.exists && stat(target.path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    ch.fd = fd;
    ch.tempPath = temp;
    ch.finalPath = target.path;
    return 0;
}

void AttachStream(OutputChannel& ch, int fd) {
    AbandonChannel(ch);
    ch.fd = fd;
    ch.ownsFd = false;
}

int OpenPrinter(OutputChannel& ch, const std::string& setting) {
    AbandonChannel(ch);
    ch.printer = true;
    ch.systemError = 0;
    InstallDeviceErrorHandling();
    if (setting.empty()) {
        if (!OnPath("lp"))
            return ErrorDeviceNotReady;
        return StartPiped(ch, {"lp", nullptr});
    }
    if (setting[0] == '|') {
        const std::string command = setting.substr(1);
        return StartPiped(ch, {"/bin/sh", "-c", command.c_str(), nullptr});
    }
    std::string path = setting;
    if (path.compare(0, 2, "~/") == 0)
        if (const char* home = std::getenv("HOME"); home && *home)
            path = std::string(home) + path.substr(1);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return Failed(ch, errno);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ch.fd = fd;
    return 0;
}

namespace {

int WriteAll(OutputChannel& ch, const char* data, size_t n) {
    if (ch.fd < 0)
        return ch.printer ? ErrorDeviceNotReady : ErrorAccess;
    while (n > 0) {
        const ssize_t w = write(ch.fd, data, n);
        if (w < 0 && errno == EINTR) {
            StopIfSignalled(ch);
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

int WriteBytes(OutputChannel& ch, std::string_view bytes) {
    return WriteAll(ch, bytes.data(), bytes.size());
}

int CloseChannel(OutputChannel& ch) {
    int result = 0;
    if (ch.fd >= 0) {
        if (ch.ownsFd && close(ch.fd) != 0 && errno != EINTR)
            result = Failed(ch, errno);
        ch.fd = -1;
    }
    if (!ch.tempPath.empty()) {
        if (result == 0 && rename(ch.tempPath.c_str(), ch.finalPath.c_str()) != 0)
            result = Failed(ch, errno);
        if (result != 0)
            unlink(ch.tempPath.c_str());
        ch.tempPath.clear();
    }
    if (ch.child > 0) {
        int status = 0;
        while (waitpid(ch.child, &status, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                break;
            }
            StopIfSignalled(ch);
        }
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = ErrorDeviceNotReady;
        ch.child = -1;
    }
    ch.ownsFd = true;
    return result;
}

void AbandonChannel(OutputChannel& ch) {
    if (ch.fd >= 0 && ch.ownsFd)
        close(ch.fd);
    ch.fd = -1;
    ch.ownsFd = true;
    if (!ch.tempPath.empty())
        unlink(ch.tempPath.c_str());
    ch.tempPath.clear();
    if (ch.child > 0) {
        // The pipe is closed: the command sees the end of its input.
        int status = 0;
        while (waitpid(ch.child, &status, 0) < 0 && errno == EINTR) StopIfSignalled(ch);
        ch.child = -1;
    }
}

}  // namespace ts
