/*
 * Keeps one descriptor in fd_, where a negative value means none is held, and repeats system calls
 * that a signal cut short. Move assignment and Close both empty the old holder through Release, so
 * ownership is in one place at a time. PreadFully and WriteAll loop over single retried calls
 * until the whole size is done, the file ends or a call fails.
 */
#include "common/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace ts {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) {
    // Given the number already held, nothing is closed: fd_ would otherwise name a closed
    // descriptor.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int UniqueFd::Close() {
    if (fd_ < 0)
        return 0;
    // fd_ is emptied first, so the destructor does not close the number again, even after a
    // failure.
    const int fd = Release();
    // After EINTR the descriptor is gone on Linux: closing it again could
    // close another thread's file.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

ssize_t ReadRetrying(int fd, void* buffer, size_t size) {
    return RetryInterrupted([&] { return ::read(fd, buffer, size); });
}

ssize_t PreadRetrying(int fd, void* buffer, size_t size, off_t offset) {
    return RetryInterrupted([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t PreadFully(int fd, void* buffer, size_t size, off_t offset) {
    char* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        // With size 100 and a first read of 60, the next asks for 40 bytes at offset + 60; an
        // error there returns 60, not -1.
        const ssize_t n = PreadRetrying(fd, p + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0)
            return got > 0 ? static_cast<ssize_t>(got) : -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

int WriteAll(int fd, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t w = RetryInterrupted([&] { return ::write(fd, p, size); });
        if (w < 0)
            return errno;
        // Nothing taken and no error: no room for more.
        if (w == 0)
            return ENOSPC;
        p += w;
        size -= static_cast<size_t>(w);
    }
    return 0;
}

}  // namespace ts
