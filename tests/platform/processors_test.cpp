#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

namespace ts {

// The count follows the processors the thread may run on: narrowed to one,
// then two of them, and back.
TEST(Processors, FollowTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessors(), CPU_COUNT(&all));
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            allowed.push_back(c);
    for (size_t keep = 1; keep <= 2 && keep <= allowed.size(); ++keep) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < keep; ++i) CPU_SET(allowed[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(UsableProcessors(), static_cast<int>(keep));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableProcessors(), CPU_COUNT(&all));
}

}  // namespace ts
