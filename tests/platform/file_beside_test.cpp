#include "platform/file_beside.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <utime.h>

#include <csignal>
#include <ctime>

#include "common/unique_fd.h"
#include "platform/output_channel.h"
#include "platform/stop_signals.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::TempDir;

namespace {

bool OfTheNaming(std::string_view name) {
    return name.size() == 9 && name.substr(0, 3) == ".t.";
}

void MakeOld(const std::string& path) {
    const time_t then = time(nullptr) - 60;
    const utimbuf times{then, then};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

}  // namespace

// A stop signal that comes while the screen's save is being written ends the
// program with the temporary file removed: the old file stands alone.
TEST(FileBeside, StopSignalRemovesASaveBeingWritten) {
    TempDir dir;
    dir.Write("report.txt", "the old report");
    const pid_t pid = fork();
    if (pid == 0) {
        InstallStopSignals();
        SaveTarget target;
        int systemError = 0;
        OutputChannel ch;
        if (ResolveSaveTarget(dir.path + "/report.txt", target, systemError) != 0 ||
            OpenSaveFile(ch, target) != 0 || WriteLine(ch, "half a report") != 0)
            _exit(1);
        raise(SIGTERM);
        StopIfSignalled();
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_EQ(test::FileNames(dir.path), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(dir.Read("report.txt"), "the old report");
}

// The clearing of leftovers takes regular files of the naming only; where
// another run may be writing one, only those unlocked and idle for a while.
TEST(FileBeside, LeftoversByTheRule) {
    const struct {
        const char* name;
        bool removedWhereInUse, removedUnderALock;
    } files[] = {
        {".t.fresh1", false, true},  // just made
        {".t.idle01", true, true},
        {".t.locked", false, true},  // held by a run writing it
        {".t.linked", false, false},  // a link to an idle file
        {".t.folder", false, false},  // a directory
        {"not.of.it", false, false},
    };
    for (const bool mayBeInUse : {true, false}) {
        TempDir dir;
        for (const char* name : {".t.fresh1", ".t.idle01", ".t.locked", "not.of.it", "target"})
            dir.Write(name, "bytes");
        ASSERT_EQ(symlink("target", (dir.path + "/.t.linked").c_str()), 0);
        ASSERT_EQ(mkdir((dir.path + "/.t.folder").c_str(), 0755), 0);
        for (const char* name : {".t.idle01", ".t.locked", "not.of.it", "target"})
            MakeOld(dir.path + "/" + name);
        const UniqueFd held(open((dir.path + "/.t.locked").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(held.Get(), LOCK_EX), 0);
        int expected = 0;
        for (const auto& f : files) expected += mayBeInUse ? f.removedWhereInUse : f.removedUnderALock;
        EXPECT_EQ(RemoveLeftTemporaries(dir.path, {OfTheNaming, mayBeInUse}), expected);
        for (const auto& f : files)
            EXPECT_EQ(dir.Exists(f.name), !(mayBeInUse ? f.removedWhereInUse : f.removedUnderALock))
                << f.name << (mayBeInUse ? " where in use" : " under a lock");
        EXPECT_TRUE(dir.Exists("target"));
    }
}

// A whole write replaces the file and keeps the mode given; one that cannot
// begin names the pattern, one that cannot be renamed names the target, and
// neither leaves anything beside it.
TEST(FileBeside, WriteBesideReplacesOrLeavesAsItWas) {
    TempDir dir;
    dir.Write("file", "old");
    std::string failed;
    ASSERT_EQ(WriteBeside(dir.path + "/.file.XXXXXX", dir.path + "/file", "new", 0640, failed), 0);
    EXPECT_EQ(dir.Read("file"), "new");
    struct stat st {};
    ASSERT_EQ(stat((dir.path + "/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReplacementMode(dir.path + "/file"), 0640u);

    const std::string missing = dir.path + "/missing/.file.XXXXXX";
    EXPECT_EQ(WriteBeside(missing, dir.path + "/missing/file", "new", 0644, failed), ENOENT);
    EXPECT_EQ(failed, missing);
    ASSERT_EQ(mkdir((dir.path + "/folder").c_str(), 0755), 0);
    dir.Write("folder/inside", "x");
    EXPECT_NE(WriteBeside(dir.path + "/.folder.XXXXXX", dir.path + "/folder", "new", 0644, failed), 0);
    EXPECT_EQ(failed, dir.path + "/folder");
    EXPECT_EQ(test::FileNames(dir.path), (std::vector<std::string>{"file", "folder"}));
}

// A file replaced by another user (root saving over a user's file) keeps
// its owner and group as well as its mode, by each writer of files beside.
TEST(FileBeside, ReplacedFileKeepsItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t Someone = 65534;
    constexpr gid_t TheirGroup = 65534;
    const struct {
        const char* writer;
        int (*write)(const std::string& path);
    } writers[] = {
        {"WriteBeside",
         [](const std::string& path) {
             std::string failed;
             return WriteBeside(path + ".XXXXXX", path, "new", ReplacementMode(path), failed);
         }},
        {"the screen's save",
         [](const std::string& path) {
             SaveTarget target;
             int systemError = 0;
             OutputChannel ch;
             if (ResolveSaveTarget(path, target, systemError) != 0 || OpenSaveFile(ch, target) != 0 ||
                 WriteLine(ch, "new") != 0)
                 return -1;
             return CloseChannel(ch);
         }},
    };
    for (const auto& w : writers) {
        TempDir dir;
        dir.Write("theirs", "old");
        const std::string path = dir.path + "/theirs";
        ASSERT_EQ(chown(path.c_str(), Someone, TheirGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(w.write(path), 0) << w.writer;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, Someone) << w.writer;
        EXPECT_EQ(st.st_gid, TheirGroup) << w.writer;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << w.writer;
        EXPECT_NE(dir.Read("theirs"), "old") << w.writer;
    }
}

}  // namespace ts
