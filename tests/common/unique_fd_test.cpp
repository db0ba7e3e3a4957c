#include "common/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ts {

// The descriptor is closed exactly once: by the owner that holds it last.
TEST(UniqueFd, ClosesOnceAndMoves) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int readEnd = fds[0];
    {
        UniqueFd a(readEnd);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(b.Get(), readEnd);
        EXPECT_NE(fcntl(readEnd, F_GETFD), -1) << "still open while b holds it";
    }
    EXPECT_EQ(fcntl(readEnd, F_GETFD), -1) << "closed when b went";
    UniqueFd w(fds[1]);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_FALSE(w.Valid());
    EXPECT_EQ(w.Close(), 0) << "a second close does nothing";
}

// WriteAll writes every byte and gives the system's error for a failed
// write; a read gives them back.
TEST(UniqueFd, WriteAllAndReadRetrying) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd in(fds[0]), out(fds[1]);
    const std::string text(5000, 'x');
    EXPECT_EQ(WriteAll(out.Get(), text.data(), text.size()), 0);
    out.Close();
    std::string got(6000, '\0');
    size_t total = 0;
    for (ssize_t n; (n = ReadRetrying(in.Get(), got.data() + total, got.size() - total)) > 0;)
        total += static_cast<size_t>(n);
    EXPECT_EQ(got.substr(0, total), text);
    UniqueFd full(open("/dev/full", O_WRONLY));
    ASSERT_TRUE(full.Valid());
    EXPECT_EQ(WriteAll(full.Get(), "a", 1), ENOSPC);
}

}  // namespace ts
