// tws-build --memory: the merge of the places kept on disk counts within the
// bound, and a bound too small to work in is raised to the least that works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "builder/memory_share.h"
#include "builder/place_runs.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"

namespace ts {

using test::TempDir;

namespace {

struct BuildRun {
    int status = 0;
    std::string err;
    long maxRssKb = 0;
};

// tws-build with these arguments, its errors and peak memory.
BuildRun Build(const std::vector<std::string>& args, const TempDir& logs) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(TWS_BUILD)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        const int err = open((logs.path + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(TWS_BUILD, argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, logs.Read("err"), ru.ru_maxrss};
}

// Places of two states, many of one name, in no order.
std::string Places(int count) {
    std::string text = "feature_name|feature_class|state_alpha|county_name|prim_lat_dms|prim_long_dms\n";
    char row[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(row, sizeof row, "Place%05d|Populated Place|%s|Kenai|60%02d00N|151%02d00W\n",
                      (i * 7919) % (count / 3 + 1), i % 2 ? "AK" : "OH", i % 60, (i / 60) % 60);
        text += row;
    }
    return text;
}

}  // namespace

// A bound of a byte kept every place as a run of its own, and the merge
// opened every run at once, 64 KB each: gigabytes. Raised to the least that
// works (said once), the build keeps its memory near that, and with a bound
// that makes more runs than half of it can merge at once, the runs are
// merged in passes. Each build writes the files of the build held whole.
TEST(MemoryBound, MergeCountsWithinTheBound) {
    TempDir dir, logs;
    dir.Write("places.txt", Places(60000));
    const std::string input = dir.path + "/places.txt";
    const BuildRun whole = Build({"-o", dir.path + "/whole", input}, logs);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> names = test::FileNames(dir.path + "/whole");
    const struct {
        const char* bound;
        bool raised;
    } cases[] = {{"1", true}, {"0", true}, {"400K", false}};
    for (const auto& c : cases) {
        const std::string out = dir.path + "/bound" + c.bound;
        const BuildRun r = Build({"--memory", c.bound, "-o", out, input}, logs);
        ASSERT_EQ(r.status, 0) << c.bound << ": " << r.err;
        const std::string notice = std::string("tws-build: --memory ") + c.bound +
                                   " is less than a build can work in; it works in " +
                                   std::to_string(LeastMemoryBound() / 1024) + "K\n";
        EXPECT_EQ(r.err, c.raised ? notice : "") << c.bound;
        // A sanitizer's shadow memory is no part of the bound.
        if (!test::UnderSanitizer) {
            EXPECT_LT(r.maxRssKb, 96 * 1024) << c.bound;
        }
        EXPECT_EQ(test::FileNames(out), names) << c.bound;
        for (const std::string& name : names)
            EXPECT_TRUE(test::WithoutStamp(name, dir.Read("bound" + std::string(c.bound) + "/" + name)) ==
                        test::WithoutStamp(name, dir.Read("whole/" + name)))
                << name << " differs with --memory " << c.bound;
    }
}

// The default bound: an eighth of the machine's memory, within its limits,
// and no more than four times the input's bytes; never below the least a
// build works in. Neither known: the least default.
TEST(MemoryBound, DefaultFollowsTheMachine) {
    constexpr uint64_t M = uint64_t{1} << 20, G = uint64_t{1} << 30;
    const struct {
        uint64_t physical, input, bound;
    } cases[] = {
        {0, 0, 64 * M},            // nothing known
        {256 * M, 0, 64 * M},      // a small machine: the least default
        {16 * G, 0, 2 * G},        // an eighth
        {24 * G, 0, 3 * G},
        {64 * G, 0, 4 * G},        // the most
        {16 * G, 100 * M, 400 * M},  // what the input can fill
        {16 * G, 10 * G, 2 * G},
        {256 * M, 1 * M, 4 * M},     // below the least default too
        {16 * G, 1024, LeastMemoryBound()},  // never below what a build works in
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMemoryBound(c.physical, c.input), c.bound)
            << c.physical << " bytes of memory, " << c.input << " of input";
    // This machine's memory is read, within what a machine can have.
    EXPECT_GT(PhysicalMemory(), 16 * M);
}

// The input's bytes count only when every file is plain text: standard
// input and compressed files are not known until they are read.
TEST(MemoryBound, InputBytesOfPlainFilesOnly) {
    TempDir dir;
    dir.Write("a.txt", std::string(1000, 'a'));
    dir.Write("b.txt", std::string(234, 'b'));
    dir.Write("c.gz", std::string("\x1f\x8b") + std::string(100, 'c'));
    dir.Write("d.zip", "PK" + std::string(100, 'd'));
    const std::string a = dir.path + "/a.txt", b = dir.path + "/b.txt";
    const struct {
        std::vector<std::string> files;
        uint64_t bytes;
    } cases[] = {
        {{a}, 1000},
        {{a, b}, 1234},
        {{a, dir.path + "/c.gz"}, 0},
        {{dir.path + "/d.zip"}, 0},
        {{a, "-"}, 0},
        {{dir.path + "/missing.txt"}, 0},
        {{dir.path}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainInputBytes(c.files), c.bytes) << c.files.back();
}

}  // namespace ts
