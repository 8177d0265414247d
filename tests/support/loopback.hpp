#pragma once

// TCP sockets on the loopback interface for tests and benchmarks: a
// listener on a given or a free port, and a client connection. They never
// reach beyond this machine. Safe on any thread; each socket belongs to its
// holder.

#include "core/src/system/unique_fd.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace orvix::test_support {

struct LoopbackListener {
    system::UniqueFd fd;
    // The port it listens on: the one asked for, or the one the kernel chose for port 0.
    std::uint16_t port = 0;
};

// Listens on address (a loopback address such as 127.0.0.2) and port, with
// SO_REUSEADDR so that a test can run again at once; port 0 takes a free one.
std::expected<LoopbackListener, std::string> listen_on_loopback(
    std::uint16_t port = 0, std::string const& address = "127.0.0.1", int backlog = 64);

// A connection to 127.0.0.1:port, invalid when it could not be made. With a
// receive timeout, a read that waits longer fails instead of hanging.
system::UniqueFd connect_to_loopback(std::uint16_t port, std::chrono::seconds receive_timeout = {});

// Sends request to 127.0.0.1:port and gives everything the server sends back
// until it closes; empty when no connection could be made or the request not sent.
std::string exchange_with_loopback(
    std::uint16_t port, std::string const& request, std::chrono::seconds receive_timeout);

} // namespace orvix::test_support
