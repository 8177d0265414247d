#pragma once

// The bridge's tunable limits. The defaults are the shipped values; tests and
// benchmarks shorten the waits, widen the rate budget or inject a clock.

#include <chrono>
#include <cstddef>
#include <functional>

namespace orvix::mcp::host {

struct BridgeOptions {
    using Clock = std::chrono::steady_clock;

    // How long a relayed call waits for the page's answer.
    std::chrono::milliseconds relay_timeout { std::chrono::seconds(15) };
    // The sliding-window rate limit of authorised calls.
    std::size_t rate_limit = 60;
    Clock::duration rate_window { std::chrono::seconds(10) };
    // The clock the rate limiter reads; the monotonic clock unless a test injects one.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // A request's head must arrive within this long of the accept; until it
    // has, the connection waits without a thread, with at most this many
    // others (the oldest is closed when another arrives).
    std::chrono::milliseconds head_timeout { std::chrono::seconds(5) };
    std::size_t max_waiting_connections = 256;
    // The body must arrive within this long of the head, and a reply write
    // may make no progress for this long; a connection that misses either is
    // closed without reply.
    std::chrono::milliseconds io_timeout { std::chrono::seconds(10) };
    // Bounds on the request head; beyond them the client gets 400.
    std::size_t max_head_bytes = std::size_t { 16 } * 1024;
    std::size_t max_head_lines = 100;
};

} // namespace orvix::mcp::host
