// The bench's generator of national-size sets: it takes a sample that holds
// DC and the territories as well as the 50, south of the equator and east of
// 180 as the builder stores them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/fixtures.h"

namespace ts {

using test::TempDir;

namespace {

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
}

}  // namespace

TEST(BenchGenerator, WritesTheTerritoriesStateFiles) {
    TempDir dir;
    ASSERT_EQ(Shell(std::string(TWS_GENERATE) + " --also " + TOWNSCOPE_TERRITORIES + " " +
                  TOWNSCOPE_SAMPLE + " " + dir.path + " 30000 >/dev/null 2>&1"),
              0);
    for (const char* name : {"TWS.AL", "TWS.WY", "TWS.DC", "TWS.AS", "TWS.GU", "TWS.MP", "TWS.PR", "TWS.VI"})
        EXPECT_FALSE(dir.Read(name).empty()) << name;
    // American Samoa lies south of the equator, Guam east of 180.
    ASSERT_EQ(Shell(std::string(TWS_FIND) + " -d " + dir.path + " -s as,gu city alao >" + dir.path +
                  "/out 2>&1; " + TWS_FIND + " -d " + dir.path + " -s as,gu city-partial agana >>" +
                  dir.path + "/out 2>&1"),
              0);
    const std::string out = dir.Read("out");
    EXPECT_NE(out.find("AS Alao"), std::string::npos) << out;
    EXPECT_NE(out.find("141603S 1703349W"), std::string::npos) << out;
    // Where tws-build puts Guam's first place (its longitude east of 180).
    EXPECT_NE(out.find("GU Agana Heights Village          Guam                          132756N 2151507W"),
              std::string::npos)
        << out;
}

TEST(BenchGenerator, TerritoriesAloneAsGnisText) {
    TempDir dir;
    const std::string text = dir.path + "/national.txt";
    ASSERT_EQ(Shell(std::string(TWS_GENERATE) + " --gnis " + TOWNSCOPE_TERRITORIES + " " + text +
                  " 2000 >/dev/null 2>&1"),
              0);
    const std::string rows = dir.Read("national.txt");
    EXPECT_NE(rows.find("|Alao|Populated Place|American Samoa||Eastern District|001|||||||141603S|1703349W|"),
              std::string::npos);
    EXPECT_NE(rows.find("|Guam|"), std::string::npos);
    // And tws-build takes it.
    EXPECT_EQ(Shell(std::string(TWS_BUILD) + " -o " + dir.path + "/built " + text + " >/dev/null 2>&1"), 0);
    EXPECT_FALSE(dir.Read("built/TWS.AS").empty());
}

}  // namespace ts
