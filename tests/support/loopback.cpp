/*
 * Opens IPv4 TCP sockets for tests: a listener bound to a given address and port, and a client
 * connection to 127.0.0.1. exchange_with_loopback builds on connect_to_loopback, sending one
 * request and reading until the peer closes or a read times out. Each socket is opened with
 * SOCK_CLOEXEC, so processes the tests start do not inherit it, and is handed to the caller in a
 * system::UniqueFd.
 */
#include "tests/support/loopback.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orvix::test_support {
namespace {

sockaddr* generic(sockaddr_in* address)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes a generic address.
    return reinterpret_cast<sockaddr*>(address);
}

} // namespace

std::expected<LoopbackListener, std::string> listen_on_loopback(
    std::uint16_t port, std::string const& address, int backlog)
{
    // Reads errno when called, so it must run right after the failing call.
    auto const failed = [&](char const* what) {
        return std::unexpected(
            std::string(what) + " " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
    };
    system::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return failed("socket for");
    }
    int const enable = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &enable, sizeof enable);
    sockaddr_in socket_address {};
    socket_address.sin_family = AF_INET;
    socket_address.sin_port = htons(port);
    // inet_pton returns 0 for a malformed string without setting errno, hence a message of its
    // own.
    if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1) {
        return std::unexpected("not an IPv4 address: " + address);
    }
    // getsockname reads this as the buffer size and overwrites it.
    socklen_t length = sizeof socket_address;
    if (::bind(fd.get(), generic(&socket_address), sizeof socket_address) != 0) {
        return failed("bind");
    }
    // With port 0, getsockname yields the port the kernel picked, for example 0 in, some free port
    // out.
    if (::listen(fd.get(), backlog) != 0 || ::getsockname(fd.get(), generic(&socket_address), &length) != 0) {
        return failed("listen on");
    }
    return LoopbackListener { std::move(fd), ntohs(socket_address.sin_port) };
}

system::UniqueFd connect_to_loopback(std::uint16_t port, std::chrono::seconds receive_timeout)
{
    system::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return fd;
    }
    // Zero leaves reads blocking with no limit.
    if (receive_timeout.count() > 0) {
        timeval const timeout { static_cast<time_t>(receive_timeout.count()), 0 };
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), generic(&address), sizeof address) != 0) {
        fd.reset();
    }
    return fd;
}

std::string exchange_with_loopback(std::uint16_t port, std::string const& request, std::chrono::seconds receive_timeout)
{
    auto const connection = connect_to_loopback(port, receive_timeout);
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; a partial send
    // counts as failure.
    if (!connection.valid()
        || ::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL)
            != static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::string reply;
    std::array<char, 4096> buffer {};
    while (true) {
        auto const count = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
        // Zero means the server closed; negative includes a receive timeout, which keeps whatever
        // had arrived.
        if (count <= 0) {
            break;
        }
        reply.append(buffer.data(), static_cast<std::size_t>(count));
    }
    return reply;
}

} // namespace orvix::test_support
