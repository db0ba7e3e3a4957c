#pragma once
// A file descriptor owned by one object and closed when it goes, and the
// reads and writes that go on after a signal interrupts them.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace ts {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the one held (if any) and holds fd; the close's own result is
    // for callers that check it with Close.
    void Reset(int fd = -1);
    // Closes now; 0, or the errno of a failed close.
    int Close();

private:
    int fd_ = -1;
};

// Makes call() again for as long as a signal interrupts it (a result below
// zero with errno EINTR), running between() before each new try: the last
// result, with its errno.
template <typename Call, typename Between>
auto RetryInterrupted(Call call, Between between) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
        between();
    }
}
template <typename Call>
auto RetryInterrupted(Call call) -> decltype(call()) {
    return RetryInterrupted(call, [] {});
}

// One read(2) or pread(2) that is tried again when a signal interrupts it:
// the byte count, 0 at the end, -1 with errno set.
ssize_t ReadRetrying(int fd, void* buffer, size_t size);
ssize_t PreadRetrying(int fd, void* buffer, size_t size, off_t offset);
// As many of the size bytes at offset as the file has, going on after
// interruptions and short reads: the count (short only at the end), or -1
// with errno set when nothing could be read for an error.
ssize_t PreadFully(int fd, void* buffer, size_t size, off_t offset);
// Writes all the bytes, going on after interruptions and short writes:
// 0, or the errno of the failure.
int WriteAll(int fd, const void* bytes, size_t size);

}  // namespace ts
