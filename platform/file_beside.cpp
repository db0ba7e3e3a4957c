#include "platform/file_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>

#include "common/unique_fd.h"

namespace ts {

namespace {

// The temporary files being written, where a signal handler can reach them
// without allocating: a run stopped by a signal removes what it began.
struct HeldTemporary {
    // Nonzero means path is complete and may be unlinked; zero means the place is free.
    std::atomic<int> used{0};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table without a lock");
// A build stages a few states at once, each state file with its side files.
HeldTemporary Temporaries[64];
// Threads that create temporaries at once take their places in turn.
std::mutex TableMutex;

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CleanupSignals) sigaddset(&set, sig);
    return set;
}

// Only async-signal-safe calls: unlink, sigaction, raise, sigprocmask.
extern "C" void RemoveTemporariesAndStop(int sig) {
    RemoveHeldTemporaries();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Ended by the signal itself, as the caller expects of an interrupted run.
    raise(sig);
    // The signal is blocked while its own handler runs, so the raised one stays pending and ends
    // the program when unblocked here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Installs the cleanup handler for each signal not ignored; old, when
// given, gets the handlers it replaces.
void InstallCleanup(struct sigaction* old) {
    for (size_t i = 0; i < std::size(CleanupSignals); ++i) {
        struct sigaction before {};
        sigaction(CleanupSignals[i], nullptr, &before);
        // Saved before the ignore check, so that an ignored signal has its entry too and
        // ~CleanupOnSignals can restore them all alike.
        if (old)
            old[i] = before;
        if (before.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveTemporariesAndStop;
        // All the cleanup signals are held while the handler runs, so a second one cannot
        // interrupt the removal.
        sa.sa_mask = CleanupSignalSet();
        sigaction(CleanupSignals[i], &sa, nullptr);
    }
}

constexpr int IdleSeconds = 5;

// A leftover to remove: of the rule's naming and a regular file, and, where
// another run may be writing it, the caller's own and idle.
bool LooksLeft(int dir, const char* name, const LeftoverRule& rule, time_t now, struct stat& st) {
    if (!rule.isTemporary(name) || fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    // With now at 1000, a file last written at 995 counts as idle and one written at 996 does not.
    return !rule.mayBeInUse || (st.st_uid == geteuid() && st.st_mtime <= now - IdleSeconds);
}

// No run holds the file (the one seen as st) locked.
bool Unlocked(int dir, const char* name, const struct stat& st) {
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since it was examined;
    // the inode and device comparison below rejects a name that now leads to another file.
    UniqueFd fd(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    return fd.Valid() && flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && fstat(fd.Get(), &held) == 0 &&
           held.st_ino == st.st_ino && held.st_dev == st.st_dev;
}

// The file that replaces another keeps its owner and group where the
// process may give them (root may; a user may give a group of its own):
// root replacing a user's file must not take it from the user. Before the
// mode, which a change of owner may clear the set-id bits of.
void KeepOwner(int fd, const std::string& finalPath) {
    struct stat old {}, made {};
    if (stat(finalPath.c_str(), &old) != 0 || fstat(fd, &made) != 0)
        return;
    if (old.st_uid != made.st_uid && fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    // Where even the group is not allowed, the file is the process's own,
    // as any new file it makes.
    if (old.st_gid != made.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        errno = 0;
}

}  // namespace

int CreateTemporary(std::string& pattern, int& slot) {
    slot = -1;
    // One byte is kept for the terminator: with a PATH_MAX of 4096, a pattern of 4095 bytes fits
    // and one of 4096 is refused.
    if (pattern.size() >= sizeof Temporaries[0].path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const sigset_t set = CleanupSignalSet();
    sigset_t old;
    // A signal handled in this thread between the creation and the table entry would leave the
    // file behind, so the signals wait until both are done.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) {
        flock(fd, LOCK_EX | LOCK_NB);
        const std::lock_guard<std::mutex> lock(TableMutex);
        for (int i = 0; slot < 0 && i < static_cast<int>(std::size(Temporaries)); ++i)
            if (Temporaries[i].used.load() == 0) {
                // Path first, flag second: the handler may run in another thread meanwhile and
                // must not see a half-copied path.
                std::memcpy(Temporaries[i].path, pattern.c_str(), pattern.size() + 1);
                Temporaries[i].used.store(1);
                slot = i;
            }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return fd;
}

void ForgetTemporary(int slot) {
    if (slot >= 0 && slot < static_cast<int>(std::size(Temporaries)))
        Temporaries[slot].used.store(0);
}

void RemoveHeldTemporaries() {
    for (const HeldTemporary& t : Temporaries)
        if (t.used.load() != 0)
            unlink(t.path);
}

void RemoveTemporariesOnSignals() {
    InstallCleanup(nullptr);
}

CleanupOnSignals::CleanupOnSignals() {
    static_assert(std::size(CleanupSignals) == sizeof old_ / sizeof old_[0], "a handler a signal");
    InstallCleanup(old_);
}

CleanupOnSignals::~CleanupOnSignals() {
    for (size_t i = 0; i < std::size(CleanupSignals); ++i)
        sigaction(CleanupSignals[i], &old_[i], nullptr);
}

int RemoveLeftTemporaries(const std::string& dir, const LeftoverRule& rule) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        struct stat st {};
        if (LooksLeft(dirfd(d), e->d_name, rule, now, st) &&
            (!rule.mayBeInUse || Unlocked(dirfd(d), e->d_name, st)) &&
            unlinkat(dirfd(d), e->d_name, 0) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

mode_t ReplacementMode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // umask gives the old mask only by setting a new one, so it is put back at once; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int OpenBeside(FileBeside& file, const std::string& pattern, const std::string& finalPath,
               mode_t mode, std::string& failedPath) {
    AbandonBeside(file);
    std::string temp = pattern;
    int slot = -1;
    const int fd = CreateTemporary(temp, slot);
    if (fd < 0) {
        failedPath = pattern;
        return errno;
    }
    file.fd.Reset(fd);
    file.slot = slot;
    file.tempPath = temp;
    file.finalPath = finalPath;
    KeepOwner(fd, finalPath);
    if (fchmod(fd, mode) != 0) {
        const int err = errno;
        failedPath = temp;
        AbandonBeside(file);
        return err;
    }
    return 0;
}

int FinishBeside(FileBeside& file, std::string& failedPath) {
    if (!file.fd.Valid())
        return 0;
    int err = fsync(file.fd.Get()) == 0 ? 0 : errno;
    failedPath = file.tempPath;
    if (err == 0 && rename(file.tempPath.c_str(), file.finalPath.c_str()) != 0) {
        err = errno;
        failedPath = file.finalPath;
    }
    if (err != 0)
        unlink(file.tempPath.c_str());
    ForgetTemporary(file.slot);
    UniqueFd fd = std::move(file.fd);
    file = FileBeside{};
    const int closeErr = fd.Close();
    return err != 0 ? err : closeErr;
}

void AbandonBeside(FileBeside& file) {
    if (file.fd.Valid()) {
        file.fd.Reset();
        unlink(file.tempPath.c_str());
        ForgetTemporary(file.slot);
    }
    file = FileBeside{};
}

int WriteBeside(const std::string& pattern, const std::string& finalPath, std::string_view bytes,
                mode_t mode, std::string& failedPath) {
    FileBeside file;
    if (const int err = OpenBeside(file, pattern, finalPath, mode, failedPath); err != 0)
        return err;
    if (const int err = WriteAll(file.fd.Get(), bytes.data(), bytes.size()); err != 0) {
        failedPath = file.tempPath;
        AbandonBeside(file);
        return err;
    }
    return FinishBeside(file, failedPath);
}

}  // namespace ts
