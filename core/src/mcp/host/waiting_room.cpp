#include "core/src/mcp/host/waiting_room.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/socket.h>

namespace orvix::mcp::host {
namespace {

// Heads are read through one buffer of 8 KiB, shared by all the waiting connections.
constexpr std::size_t kReadBufferBytes = 8192;

} // namespace

WaitingRoom::WaitingRoom(BridgeOptions const& options, HeadEnded on_head_ended, Dropped on_dropped)
    : m_options(options)
    , m_on_head_ended(std::move(on_head_ended))
    , m_on_dropped(std::move(on_dropped))
{
}

void WaitingRoom::admit(system::UniqueFd connection)
{
    // A crowd of silent clients may push out the oldest of them, but never
    // a request that has arrived: those are no longer here.
    if (m_waiting.size() >= m_options.max_waiting_connections && !m_waiting.empty()) {
        m_waiting.pop_front();
    }
    m_waiting.push_back(
        Waiting { std::move(connection), RequestHeadReader(m_options.max_head_bytes, m_options.max_head_lines),
            std::chrono::steady_clock::now() + m_options.head_timeout });
}

void WaitingRoom::watch(std::vector<pollfd>& watched) const
{
    for (auto const& waiting : m_waiting) {
        watched.push_back(pollfd { waiting.socket.get(), POLLIN, 0 });
    }
}

int WaitingRoom::poll_timeout(int longest_ms) const
{
    if (m_waiting.empty()) {
        return longest_ms;
    }
    // Deadlines come in the order of the accepts, so the oldest is the first due.
    auto const left
        = std::chrono::ceil<std::chrono::milliseconds>(m_waiting.front().deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, longest_ms));
}

bool WaitingRoom::read_ready(std::span<pollfd const> results)
{
    bool keep_running = true;
    auto const count = std::min(results.size(), m_waiting.size());
    for (std::size_t index = 0; index < count && keep_running; ++index) {
        if (results[index].revents == 0) {
            continue;
        }
        auto& waiting = m_waiting[index];
        switch (read_from(waiting)) {
        case Outcome::Waiting:
            break;
        case Outcome::HeadEnded:
            keep_running = m_on_head_ended(std::move(waiting.socket), std::move(waiting.head));
            break;
        case Outcome::Dropped:
            waiting.socket.reset();
            m_on_dropped();
            break;
        }
    }
    std::erase_if(m_waiting, [](Waiting const& waiting) { return !waiting.socket.valid(); });
    return keep_running;
}

void WaitingRoom::close_overdue()
{
    auto const now = std::chrono::steady_clock::now();
    while (!m_waiting.empty() && m_waiting.front().deadline <= now) {
        m_waiting.pop_front();
        m_on_dropped();
    }
}

WaitingRoom::Outcome WaitingRoom::read_from(Waiting& waiting)
{
    std::array<char, kReadBufferBytes> buffer {};
    // Read until the socket has nothing more or the head has ended; its bound
    // on bytes keeps a fast client from holding the listener here.
    while (waiting.head.progress() == RequestHeadReader::Progress::NeedMore) {
        auto const count = ::recv(waiting.socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count > 0) {
            waiting.head.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        } else if (count == 0) {
            waiting.head.finish();
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Outcome::Waiting;
        } else if (errno != EINTR) {
            return Outcome::Dropped;
        }
    }
    return Outcome::HeadEnded;
}

} // namespace orvix::mcp::host
