/*
 * Serves a fixed HTML page over loopback HTTP/1.1 and wakes waiters when that page posts its load
 * report. The constructor opens the listener and starts serve, which accepts each connection,
 * counts it, records its descriptor in m_open, joins finished workers and starts serve_connection
 * on a new thread for it. All shared state (m_loaded, m_when, m_connections, m_open, m_workers) is
 * guarded by m_mutex, and m_changed wakes wait_loaded. Teardown order matters: the listener stops
 * first, then the open connections, then the workers are joined.
 */
#include "bench/page_server.hpp"

#include "tests/support/loopback.hpp"

#include <algorithm>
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
        // If the port cannot be listened on, the whole process ends with status 1 instead of
        // throwing.
        std::exit(1);
    }
    m_listener = std::move(listener->fd);
    // The thread starts only after m_listener is set, because serve reads it at once.
    m_thread = std::thread([this] { serve(); });
}

PageServer::~PageServer()
{
    ::shutdown(m_listener.get(), SHUT_RDWR);
    // Shutting the listener down makes accept4 fail, so serve returns. Joining it first means no
    // worker is added while m_workers is walked below.
    m_thread.join();
    {
        std::scoped_lock const lock(m_mutex);
        // Each shutdown makes that worker's recv return 0, so it closes its descriptor and
        // finishes. Workers that already closed have removed their descriptors here under the same
        // lock.
        for (int const fd : m_open) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (auto& worker : m_workers) {
        worker.thread.join();
    }
}

void PageServer::reset()
{
    std::scoped_lock const lock(m_mutex);
    m_loaded = false;
    m_connections = 0;
}

int PageServer::connections()
{
    std::scoped_lock const lock(m_mutex);
    return m_connections;
}

bool PageServer::wait_loaded(std::chrono::seconds timeout, Clock::time_point& when)
{
    std::unique_lock lock(m_mutex);
    // The predicate also returns at once if a report arrived after the last reset but before this
    // call.
    if (!m_changed.wait_for(lock, timeout, [this] { return m_loaded; })) {
        return false;
    }
    // On timeout, when is left untouched.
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
        std::scoped_lock const lock(m_mutex);
        ++m_connections;
        m_open.push_back(fd);
        // A worker marks itself done as the last thing it does under the lock.
        std::erase_if(m_workers, [](Worker& worker) {
            if (worker.done) {
                worker.thread.join();
            }
            return worker.done;
        });
        auto& worker = m_workers.emplace_back();
        // The thread gets a pointer into the std::list. Erasing or adding other elements never
        // moves this one, so the pointer stays valid until the worker is joined and erased.
        worker.thread = std::thread([this, fd, added = &worker] { serve_connection(fd, added); });
    }
}

void PageServer::serve_connection(int fd, Worker* worker)
{
    std::string pending;
    std::array<char, 8192> buffer {};
    while (true) {
        auto head_end = pending.find("\r\n\r\n");
        // Reads until a whole header is buffered. Bytes past it, such as a pipelined request, stay
        // in pending for the next pass.
        while (head_end == std::string::npos) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                std::scoped_lock const lock(m_mutex);
                std::erase(m_open, fd);
                ::close(fd);
                worker->done = true;
                return;
            }
            pending.append(buffer.data(), static_cast<std::size_t>(count));
            head_end = pending.find("\r\n\r\n");
        }
        auto const request = pending.substr(0, head_end + 4);
        // A body, such as the load report's, is read and dropped.
        std::size_t body_length = 0;
        if (auto const at = request.find("Content-Length: "); at != std::string::npos) {
            // The match is case-sensitive and expects exactly one space: "Content-Length: 42"
            // gives 42, and any other spelling counts as no body.
            body_length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        }
        while (pending.size() < head_end + 4 + body_length) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                // If the peer closes mid-body, the loop stops here. The next recv at the top then
                // returns 0 and ends the worker.
                break;
            }
            pending.append(buffer.data(), static_cast<std::size_t>(count));
        }
        // min keeps the erase in range when the body arrived short.
        pending.erase(0, std::min(pending.size(), head_end + 4 + body_length));

        std::string body;
        std::string status = "200 OK";
        // This is a prefix match, so "GET /app?x=1" also gets the page.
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
        reply += "\r\nConnection: keep-alive\r\n\r\n";
        reply += body;
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

} // namespace orvix::bench
