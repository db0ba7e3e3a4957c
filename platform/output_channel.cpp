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

namespace ts {

namespace {

struct sigaction g_oldPipe {};
bool g_pipeInstalled = false;

// True when a program of that name is on the PATH.
bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* start = path;; ++start) {
        const char* end = std::strchr(start, ':');
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        const std::string dir = length == 0 ? std::string(".") : std::string(start, length);
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (!end) return false;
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
        dup2(fds[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[0]);
    ch.fd = fds[1];
    ch.child = pid;
    return 0;
}

}  // namespace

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

int CreateOutputFile(OutputChannel& ch, const std::string& name) {
    ch = OutputChannel{};
    if (name.empty())
        return ErrorBadFileName;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrorFromErrno(errno, false);
    ch.fd = fd;
    return 0;
}

int OpenPrinter(OutputChannel& ch, const std::string& setting) {
    ch = OutputChannel{};
    ch.printer = true;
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
    const int fd =
        open(setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return ErrorFromErrno(errno, true);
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
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return ErrorFromErrno(errno, ch.printer);
        if (w == 0)
            return ErrorDiskFull;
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
    if (ch.fd >= 0) {
        if (close(ch.fd) != 0 && errno != EINTR)
            result = ErrorFromErrno(errno, ch.printer);
        ch.fd = -1;
    }
    if (ch.child > 0) {
        int status = 0;
        while (waitpid(ch.child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = ErrorDeviceNotReady;
        ch.child = -1;
    }
    return result;
}

}  // namespace ts
