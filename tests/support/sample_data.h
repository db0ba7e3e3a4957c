#pragma once
// The state files of the bundled sample, built once per test program into a
// temporary directory by the built tws-build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fixtures.h"

namespace ts::test {

inline const std::string& SampleDir() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        EXPECT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + TOWNSCOPE_SAMPLE +
                               " >/dev/null")
                                  .c_str()),
                  0);
        built = true;
    }
    return dir.path;
}

// The sample with the places of DC and the territories beside it, as the
// build bundles them.
inline const std::string& SampleWithTerritoriesDir() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        EXPECT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + TOWNSCOPE_SAMPLE +
                               " " + TOWNSCOPE_TERRITORIES + " >/dev/null")
                                  .c_str()),
                  0);
        built = true;
    }
    return dir.path;
}

}  // namespace ts::test
