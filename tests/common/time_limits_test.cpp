// Every test of the suite has a time limit of its own in ctest: a test that
// hangs fails in seconds instead of at ctest's default of 25 minutes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string Output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
    return out;
}

}  // namespace

TEST(TimeLimits, EveryTestHasItsOwn) {
    const std::string listing =
        Output("ctest --test-dir '" TOWNSCOPE_BUILD_DIR "' --show-only=json-v1 2>/dev/null");
    const nlohmann::json all = nlohmann::json::parse(listing, nullptr, false);
    ASSERT_FALSE(all.is_discarded()) << listing.substr(0, 200);
    ASSERT_TRUE(all.contains("tests"));
    ASSERT_FALSE(all["tests"].empty());
    for (const auto& test : all["tests"]) {
        // A test program not built yet stands in the listing under this
        // name: no test of its own.
        if (test.value("name", "").ends_with("_NOT_BUILT"))
            continue;
        double limit = 0;
        for (const auto& p : test.value("properties", nlohmann::json::array()))
            if (p.value("name", "") == "TIMEOUT")
                limit = p.value("value", 0.0);
        EXPECT_GT(limit, 0) << test.value("name", "?") << " has no time limit";
        EXPECT_LE(limit, 600) << test.value("name", "?");
    }
}
