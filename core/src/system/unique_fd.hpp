#pragma once

// Owns a file descriptor and closes it when it goes out of scope. Not shared
// between threads; moving transfers ownership.

#include <unistd.h>
#include <utility>

namespace orvix::system {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_fd, -1));
        }
        return *this;
    }
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // Gives up ownership: the caller closes the descriptor.
    int release() { return std::exchange(m_fd, -1); }

    // Closes now and reports close's own result: 0, or -1 with errno set.
    int close() { return ::close(std::exchange(m_fd, -1)); }

    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace orvix::system
