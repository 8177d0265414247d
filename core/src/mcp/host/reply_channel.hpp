#pragma once

// A one-shot channel that carries the page's answer to the connection waiting
// for it. The sender lives in the pending-response registry and is used on
// the page command's thread; the receiver waits on the connection's thread.
// Destroying the sender without delivering wakes the receiver at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orvix::mcp::host {

struct PendingResponse {
    std::string body;
    std::uint16_t http_status = 0;
};

class ReplyChannel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<PendingResponse> response;
        bool sender_gone = false;
        bool receiver_gone = false;
    };

public:
    class Sender {
    public:
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&& other) noexcept
        {
            if (this != &other) {
                close();
                m_shared = std::move(other.m_shared);
            }
            return *this;
        }
        Sender(Sender const&) = delete;
        Sender& operator=(Sender const&) = delete;
        ~Sender() { close(); }

        // Hands the answer over; false when the receiver no longer exists.
        bool deliver(PendingResponse response);

    private:
        friend class ReplyChannel;
        explicit Sender(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }
        void close();
        std::shared_ptr<Shared> m_shared;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) = delete;
        Receiver(Receiver const&) = delete;
        Receiver& operator=(Receiver const&) = delete;
        ~Receiver();

        // The answer, or nothing when the time ran out or the sender was destroyed.
        std::optional<PendingResponse> wait_for(std::chrono::milliseconds timeout);

    private:
        friend class ReplyChannel;
        explicit Receiver(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }
        std::shared_ptr<Shared> m_shared;
    };

    static std::pair<Sender, Receiver> make();
};

} // namespace orvix::mcp::host
