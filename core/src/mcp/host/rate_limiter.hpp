#pragma once

// The bridge's sliding-window rate limiter: at most `limit` calls in any span
// of `window`. One per started bridge, shared by all its connection threads;
// allow_at may be called from any thread.

#include "core/src/mcp/host/poisonable_mutex.hpp"

#include <chrono>
#include <cstddef>
#include <deque>

namespace orvix::mcp::host {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kDefaultLimit = 60;
    static constexpr Clock::duration kDefaultWindow = std::chrono::seconds(10);

    explicit RateLimiter(std::size_t limit = kDefaultLimit, Clock::duration window = kDefaultWindow)
        : m_limit(limit)
        , m_window(window)
    {
    }

    // True, and now is recorded, when the call may go ahead. The caller
    // passes the current monotonic instant (tests pass their own clock's).
    bool allow_at(Clock::time_point now);

private:
    PoisonableMutex m_mutex;
    // The instants of the allowed calls, oldest first; guarded by m_mutex.
    std::deque<Clock::time_point> m_allowed;
    std::size_t m_limit;
    Clock::duration m_window;
};

} // namespace orvix::mcp::host
