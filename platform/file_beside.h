#pragma once
// A file written beside the one it replaces, under a temporary name, and
// renamed over it only when every byte is written: a reader sees the old
// file or the new one, never half of either. The temporary files being
// written are entered in a table that a signal handler reads without
// allocating, so that a program stopped by a signal removes what it began.
#include <sys/types.h>

#include <csignal>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace ts {

// A fresh temporary file from pattern (a path ending in "XXXXXX", which gets
// the six letters or digits): created exclusively, so that a link planted
// under its name is never followed; locked, so that a clearing of leftovers
// leaves it alone; closed on exec; and entered in the table, the cleanup
// signals held so that none comes between. slot is its place in the table
// (-1 when the table is full: the file is then not removed by a signal).
// The descriptor, or -1 with errno (ENAMETOOLONG for a path the table
// cannot hold).
int CreateTemporary(std::string& pattern, int& slot);
// Takes a temporary file out of the table, once renamed or removed.
void ForgetTemporary(int slot);
// Removes every temporary file in the table, with async-signal-safe calls
// only: for a signal handler, or a program about to end at once.
void RemoveHeldTemporaries();

// Ctrl+C, SIGTERM, SIGHUP and SIGXFSZ (a file-size limit) remove the
// temporary files in the table, then end the program by the same signal. A
// signal ignored by whoever started the program stays ignored. For the rest
// of the run:
void RemoveTemporariesOnSignals();
// Or while an object lives, the handlers before it given back after it.
class CleanupOnSignals {
public:
    CleanupOnSignals();
    CleanupOnSignals(const CleanupOnSignals&) = delete;
    CleanupOnSignals& operator=(const CleanupOnSignals&) = delete;
    ~CleanupOnSignals();

private:
    struct sigaction old_[4] {};
};

// Which files of a directory a clearing of leftovers removes: regular files
// whose names are of the program's naming; and, where another run may be
// writing one at the same time (mayBeInUse), only the caller's own, unlocked
// (no run is writing them) and not written to for a few seconds (none is
// just being made).
struct LeftoverRule {
    bool (*isTemporary)(std::string_view name) = nullptr;
    bool mayBeInUse = true;
};
// The temporary files of runs killed outright: gives how many were removed.
int RemoveLeftTemporaries(const std::string& dir, const LeftoverRule& rule);

// The mode of a file that replaces path: that of the file there now, else
// what a new file gets under the umask.
mode_t ReplacementMode(const std::string& path);

// A file being written beside the one it replaces.
struct FileBeside {
    UniqueFd fd;
    int slot = -1;
    std::string tempPath;
    std::string finalPath;
};
// Opens a temporary file from pattern (as CreateTemporary) with the given
// mode and, where allowed, the owner and group of the finalPath there now,
// to replace finalPath: 0, or the errno of the failure (failedPath
// then names the pattern or the temporary file).
int OpenBeside(FileBeside& file, const std::string& pattern, const std::string& finalPath,
               mode_t mode, std::string& failedPath);
// Writes the file to the disk and renames it over finalPath (still open and
// locked, so that no clearing of leftovers can take it for one), then closes
// it: 0, or the errno of the first failure, with failedPath naming the
// temporary file or, for the rename, finalPath. After a failure the
// temporary file is gone and finalPath is as it was.
int FinishBeside(FileBeside& file, std::string& failedPath);
// Closes and removes the temporary file, if one is open.
void AbandonBeside(FileBeside& file);

// All of it at once: the bytes written beside finalPath and renamed over it.
int WriteBeside(const std::string& pattern, const std::string& finalPath, std::string_view bytes,
                mode_t mode, std::string& failedPath);

}  // namespace ts
