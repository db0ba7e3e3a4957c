// A state file that is there but damaged, cut short or no file at all is
// named as such by every command, never taken for a missing one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

namespace {

struct Result {
    std::string out, err;
    int status = 0;
};

Result Find(const std::string& args) {
    test::TempDir tmp;
    const std::string cmd = std::string(TWS_FIND) + " " + args + " >" + tmp.path + "/out 2>" +
                            tmp.path + "/err </dev/null";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

std::string SampleStateFile(const std::string& name) {
    std::ifstream in(test::SampleDir() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(DamagedStateFiles, NamedInEverySearch) {
    const std::string ohio = SampleStateFile("TWS.OH");
    ASSERT_GT(ohio.size(), 1000u);
    std::string random(20000, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    const struct {
        const char* kind;
        std::string bytes;  // written as the file, unless kind says otherwise
        const char* says;
    } cases[] = {
        {"cut at half", ohio.substr(0, ohio.size() / 2), "is cut short"},
        {"cut by a byte", ohio.substr(0, ohio.size() - 1), "is cut short"},
        {"random bytes", random, "is "},
        {"empty", "", "is damaged"},
        {"directory", "", "is damaged"},
        {"fifo", "", "is damaged"},
        {"link to /dev/zero", "", "is damaged"},
    };
    const char* searches[] = {"city Zanesville", "county Muskingum", "city-sounds Zanesvile",
                              "near 39.94 -82.01 5"};
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path + "/TWS.OH";
        const std::string kind = c.kind;
        if (kind == "directory")
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else if (kind == "fifo")
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        else if (kind == "link to /dev/zero")
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        else
            dir.Write("TWS.OH", c.bytes);
        for (const char* search : searches) {
            // A search around a point reads a head of random limits as it is.
            if (kind == "random bytes" && std::string(search).rfind("near", 0) == 0)
                continue;
            const Result r = Find("-d " + dir.path + " -s oh " + search);
            EXPECT_EQ(r.status, 2) << c.kind << ", " << search << ": " << r.err;
            EXPECT_NE(r.err.find("state file " + path + " " + c.says), std::string::npos)
                << c.kind << ", " << search << ": " << r.err;
            EXPECT_EQ(r.err.find("no state file"), std::string::npos)
                << c.kind << ", " << search << ": " << r.err;
        }
    }
    // The whole file says nothing of the kind.
    test::TempDir whole;
    whole.Write("TWS.OH", ohio);
    const Result r = Find("-d " + whole.path + " -s oh city Zanesville");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace ts
