/*
 * Runs the work on a std::thread and records its outcome in state the thread shares, so detaching
 * never leaves it writing freed memory.
 */
#include "core/src/mcp/host/tracked_thread.hpp"

namespace orvix::mcp::host {

TrackedThread::TrackedThread(std::function<bool()> work)
    : m_outcome(std::make_shared<Outcome>())
{
    m_thread = std::thread([outcome = m_outcome, work = std::move(work)] {
        bool failed = true;
        try {
            failed = !work();
        } catch (...) {
            failed = true;
        }
        // Failed is stored before finished, so whoever sees finished as true also sees the final
        // failed value.
        outcome->failed.store(failed, std::memory_order_release);
        outcome->finished.store(true, std::memory_order_release);
    });
}

TrackedThread& TrackedThread::operator=(TrackedThread&& other) noexcept
{
    if (this != &other) {
        // Moving onto a joinable std::thread terminates the program, so the current thread is
        // detached first.
        if (m_thread.joinable()) {
            m_thread.detach();
        }
        m_outcome = std::move(other.m_outcome);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

TrackedThread::~TrackedThread()
{
    if (m_thread.joinable()) {
        m_thread.detach();
    }
}

bool TrackedThread::join_failed()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_outcome->failed.load(std::memory_order_acquire);
}

} // namespace orvix::mcp::host
