#pragma once

// A thread whose end can be observed without joining and whose outcome is
// success or failure. It fails when its work returns false or ends through
// an exception (which is caught here and never leaves the thread).
// Owned by one thread at a time; finished() may be read from any thread.
// A tracked thread that is destroyed unjoined is detached: its shared state
// keeps what it needs alive, and it ends with the process at the latest.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orvix::mcp::host {

class TrackedThread {
public:
    // Starts the thread; throws std::system_error when no thread can be made.
    explicit TrackedThread(std::function<bool()> work);
    TrackedThread(TrackedThread&&) noexcept = default;
    TrackedThread& operator=(TrackedThread&& other) noexcept;
    TrackedThread(TrackedThread const&) = delete;
    TrackedThread& operator=(TrackedThread const&) = delete;
    ~TrackedThread();

    bool finished() const { return m_outcome->finished.load(std::memory_order_acquire); }

    // Waits for the thread; true when it failed.
    bool join_failed();

private:
    struct Outcome {
        std::atomic<bool> finished { false };
        std::atomic<bool> failed { false };
    };
    std::shared_ptr<Outcome> m_outcome;
    std::thread m_thread;
};

} // namespace orvix::mcp::host
