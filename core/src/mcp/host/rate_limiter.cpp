#include "core/src/mcp/host/rate_limiter.hpp"

namespace orvix::mcp::host {

bool RateLimiter::allow_at(Clock::time_point now)
{
    auto const guard = m_mutex.lock();
    // A limiter whose holder failed mid-update cannot be trusted to count;
    // it then lets every call through rather than lock the page out.
    if (guard.poisoned()) {
        return true;
    }

    // Forget the instants a whole window old (an instant later than now counts as no time at all).
    while (!m_allowed.empty()) {
        auto const age = now > m_allowed.front() ? now - m_allowed.front() : Clock::duration::zero();
        if (age < m_window) {
            break;
        }
        m_allowed.pop_front();
    }

    // Allow while fewer than the limit remain; only allowed calls are recorded.
    if (m_allowed.size() >= m_limit) {
        return false;
    }
    m_allowed.push_back(now);
    return true;
}

} // namespace orvix::mcp::host
