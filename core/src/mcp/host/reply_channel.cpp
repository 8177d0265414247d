/*
 * Both ends share one mutex-guarded state: the sender stores the answer at most once and then
 * marks itself gone, which wakes the waiting receiver.
 */
#include "core/src/mcp/host/reply_channel.hpp"

namespace orvix::mcp::host {

std::pair<ReplyChannel::Sender, ReplyChannel::Receiver> ReplyChannel::make()
{
    auto shared = std::make_shared<Shared>();
    return { Sender(shared), Receiver(shared) };
}

bool ReplyChannel::Sender::deliver(PendingResponse response)
{
    if (!m_shared) {
        return false;
    }
    bool delivered = false;
    {
        std::scoped_lock const lock(m_shared->mutex);
        if (!m_shared->receiver_gone && !m_shared->response) {
            m_shared->response = std::move(response);
            delivered = true;
        }
    }
    // Closing even after a refused delivery wakes the receiver and drops the shared state, so a
    // second deliver returns false.
    close();
    return delivered;
}

void ReplyChannel::Sender::close()
{
    if (!m_shared) {
        return;
    }
    {
        std::scoped_lock const lock(m_shared->mutex);
        m_shared->sender_gone = true;
    }
    m_shared->ready.notify_all();
    m_shared.reset();
}

ReplyChannel::Receiver::~Receiver()
{
    if (m_shared) {
        std::scoped_lock const lock(m_shared->mutex);
        m_shared->receiver_gone = true;
    }
}

std::optional<PendingResponse> ReplyChannel::Receiver::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_shared->mutex);
    // Wakes on an answer or a gone sender; the exchange empties the slot, so the answer is handed
    // out only once.
    m_shared->ready.wait_for(lock, timeout, [this] { return m_shared->response || m_shared->sender_gone; });
    return std::exchange(m_shared->response, std::nullopt);
}

} // namespace orvix::mcp::host
