#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "common/text.h"
#include "tests/support/archives.h"
#include "tests/support/dialogue.h"
#include "ui/keys.h"

namespace ts {

using test::RunDialogue;
using test::TempDir;
using test::TestProgram;

// A build from a DomesticNames and an AllNames download, each a .zip: the
// program finds the town by its former name, the official name beside it,
// and counts it as an item.
TEST(VariantNames, FormerNameOnTheScreen) {
    TempDir dir;
    const std::string places =
        "feature_id|feature_name|feature_class|state_name|county_name|prim_lat_dms|prim_long_dms\n"
        "1179290|Lebanon|Populated Place|Pennsylvania|Lebanon|402027N|0762441W\n";
    const std::string names =
        "FEATURE_ID|FEATURE_NAME|FEATURE_NAME_OFFICIAL|CITATION|DATE_CREATED\n"
        "1179290|Lebanon|Y||\n1179290|Steitztown|N||\n";
    dir.Write("DomesticNames.zip", test::ZipBytes({{"DomesticNames_PA.txt", places}}));
    dir.Write("AllNames.zip", test::ZipBytes({{"AllNames_PA.txt", names}}));
    const std::string build = std::string(TWS_BUILD) + " -o " + dir.path + "/data " + dir.path +
                              "/DomesticNames.zip " + dir.path + "/AllNames.zip >/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);

    TestProgram t(dir.path + "/data");
    t.term.Press({'x', KeyEnter});
    t.term.Type("steitztown\r");
    // Select State(s), then Pennsylvania by its letter.
    t.term.Press({KeyEnter, 'P', KeySpace, KeyEnter});
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.Row(6), "PA " + PadTo("Steitztown (Lebanon)", 31) + PadTo("Lebanon", 30) +
                            "402027N 0762441W");
    EXPECT_NE(t.Row(3).find("Finished!  1 items found"), std::string::npos) << t.Row(3);
}

}  // namespace ts
