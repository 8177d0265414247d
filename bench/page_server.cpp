#include "bench/page_server.hpp"

#include "tests/support/loopback.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace orvix::bench {

PageServer::PageServer(std::uint16_t port)
{
    auto listener = test_support::listen_on_loopback(port);
    if (!listener) {
        std::fprintf(stderr, "page server: %s\n", listener.error().c_str());
        std::exit(1);
    }
    m_listener = std::move(listener->fd);
    m_thread = std::thread([this] { serve(); });
}

PageServer::~PageServer()
{
    ::shutdown(m_listener.get(), SHUT_RDWR);
    m_thread.join();
}

void PageServer::reset()
{
    std::scoped_lock const lock(m_mutex);
    m_loaded = false;
}

bool PageServer::wait_loaded(std::chrono::seconds timeout, Clock::time_point& when)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_loaded; })) {
        return false;
    }
    when = m_when;
    return true;
}

void PageServer::serve()
{
    while (true) {
        int const fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        std::string request;
        std::array<char, 8192> buffer {};
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                break;
            }
            request.append(buffer.data(), static_cast<std::size_t>(count));
        }
        std::string body;
        std::string status = "200 OK";
        if (request.starts_with("POST /loaded")) {
            {
                std::scoped_lock const lock(m_mutex);
                m_loaded = true;
                m_when = Clock::now();
            }
            m_changed.notify_all();
            status = "204 No Content";
        } else if (request.starts_with("GET /app")) {
            body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>App</title></head><body>"
                   "<h1>Orvix</h1><script>addEventListener('load', function () {"
                   " fetch('/loaded', { method: 'POST' }); });</script></body></html>";
        } else {
            status = "404 Not Found";
        }
        std::string reply = "HTTP/1.1 ";
        reply += status;
        reply += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
        reply += std::to_string(body.size());
        reply += "\r\nConnection: close\r\n\r\n";
        reply += body;
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

} // namespace orvix::bench
