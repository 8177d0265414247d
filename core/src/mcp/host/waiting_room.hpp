#pragma once

// The bridge's connections whose request head has not fully arrived. The
// listener thread owns the room and reads every waiting head itself, so that
// a client that connects and sends nothing, or a byte at a time, holds no
// thread and none of the slots of the requests being served. At most
// max_waiting_connections wait (the oldest is closed when another arrives),
// each at most head_timeout from its accept; a connection whose head ended,
// in any way, goes to the room's owner.
// Listener thread only; the options must outlive the room.

#include "core/src/mcp/host/bridge_options.hpp"
#include "core/src/mcp/host/request_head_reader.hpp"
#include "core/src/system/unique_fd.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <poll.h>
#include <span>
#include <vector>

namespace orvix::mcp::host {

class WaitingRoom {
public:
    // Takes a connection whose head has ended (complete, too large or not
    // UTF-8); false when the listener must end.
    using HeadEnded = std::function<bool(system::UniqueFd connection, RequestHeadReader head)>;
    // A connection closed without a reply: it failed, or missed its deadline.
    using Dropped = std::function<void()>;

    WaitingRoom(BridgeOptions const& options, HeadEnded on_head_ended, Dropped on_dropped);

    // A connection just accepted, in non-blocking mode.
    void admit(system::UniqueFd connection);

    // Appends one entry per waiting connection, oldest first.
    void watch(std::vector<pollfd>& watched) const;

    // How long poll may wait: at most longest, and never past a deadline.
    int poll_timeout(int longest_ms) const;

    // Reads what arrived, given poll's results for the entries watch added
    // (before any admit since). False when the owner ended the listener.
    bool read_ready(std::span<pollfd const> results);

    // Closes the connections past their deadline.
    void close_overdue();

private:
    struct Waiting {
        system::UniqueFd socket;
        RequestHeadReader head;
        std::chrono::steady_clock::time_point deadline;
    };

    enum class Outcome {
        Waiting,
        HeadEnded,
        Dropped,
    };

    static Outcome read_from(Waiting& waiting);

    BridgeOptions const& m_options;
    HeadEnded m_on_head_ended;
    Dropped m_on_dropped;
    std::deque<Waiting> m_waiting;
};

} // namespace orvix::mcp::host
