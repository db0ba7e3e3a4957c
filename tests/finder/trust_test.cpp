// What the programs answer to the limits and slips a user meets from outside:
// a file-size limit, whole degrees, a line's own coordinates typed back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

using test::SampleDir;
using test::TempDir;

namespace {

struct Ran {
    std::string out, err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// Runs argv with standard output into a file of the directory, under a
// file-size limit of limitBytes (0: none).
Ran RunInto(const TempDir& dir, std::vector<std::string> argv, rlim_t limitBytes = 0) {
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (limitBytes > 0) {
            const rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        signal(SIGXFSZ, SIG_DFL);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ran r{dir.Read("out"), dir.Read("err"), -1};
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

// A write past the file-size limit (ulimit -f) is "cannot write", status 2,
// as a full disk is: never a death by SIGXFSZ without a word.
TEST(FileSizeLimit, EveryProgramSaysItCannotWrite) {
    const std::string d = SampleDir();
    const struct {
        std::vector<std::string> argv;
        const char* said;
    } cases[] = {
        {{TWS_FIND, "-d", d, "city-partial", "e"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "-d", d, "--format", "csv", "city-partial", "e"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "-d", d, "--format", "kml", "nearest", "39.7", "-104.9", "200"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "--help"}, "tws-find: cannot write to standard output: File too large\n"},
        {{TOWNSCOPE_BIN, "--help"},
         "townscope: cannot write to standard output: File too large\n"},
        {{TWS_BUILD, "--help"}, "tws-build: cannot write to standard output: File too large\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Ran r = RunInto(dir, c.argv, 512);
        EXPECT_EQ(r.status, 2) << c.argv[0] << " " << c.argv.back();
        EXPECT_EQ(r.err, c.said) << c.argv[0] << " " << c.argv.back();
        EXPECT_LE(r.out.size(), 512u);
    }
}

}  // namespace ts
