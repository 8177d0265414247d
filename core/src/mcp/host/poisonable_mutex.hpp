#pragma once

// A mutex that remembers whether a holder left its critical section through
// an exception, so that later holders can decide what such a lock means to
// them (the rate limiter, for one, then lets every call through). Safe on any
// thread; the guard lives on the holder's stack.

#include <exception>
#include <mutex>

namespace orvix::mcp::host {

class PoisonableMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisonableMutex& mutex)
            : m_mutex(mutex)
            , m_lock(mutex.m_mutex)
            , m_exceptions_on_entry(std::uncaught_exceptions())
        {
        }
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;
        Guard(Guard&&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (std::uncaught_exceptions() > m_exceptions_on_entry) {
                m_mutex.m_poisoned = true;
            }
        }

        // Whether an earlier holder failed while holding the lock.
        bool poisoned() const { return m_mutex.m_poisoned; }

    private:
        PoisonableMutex& m_mutex;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions_on_entry;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex m_mutex;
    // Written and read only under m_mutex.
    bool m_poisoned = false;
};

} // namespace orvix::mcp::host
