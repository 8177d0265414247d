#pragma once

// The benchmarks' app page on loopback: answers GET /app... with a page that
// reports its load event with a POST to /loaded, and records when that
// report arrives. Keeps connections open as real servers do (HTTP/1.1
// keep-alive) and counts them, so that a benchmark sees whether a client
// reuses one. Accepts on a thread of its own and serves each connection on
// another; wait_loaded, reset and connections may be called from any thread.

#include "core/src/system/unique_fd.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace orvix::bench {

using Clock = std::chrono::steady_clock;

class PageServer {
public:
    explicit PageServer(std::uint16_t port);
    PageServer(PageServer const&) = delete;
    PageServer& operator=(PageServer const&) = delete;
    PageServer(PageServer&&) = delete;
    PageServer& operator=(PageServer&&) = delete;
    ~PageServer();

    void reset();
    bool wait_loaded(std::chrono::seconds timeout, Clock::time_point& when);

    // Connections accepted since the last reset.
    int connections();

private:
    // A connection's thread; done once it has served its last request.
    struct Worker {
        std::thread thread;
        bool done = false;
    };

    void serve();
    void serve_connection(int fd, Worker* worker);

    system::UniqueFd m_listener;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_loaded = false;
    Clock::time_point m_when;
    int m_connections = 0;
    std::vector<int> m_open;
    // Finished workers are joined as new connections arrive: a thread that
    // ended unjoined keeps its stack, which would count in the memory of the
    // process that the soak runs measure.
    std::list<Worker> m_workers;
};

} // namespace orvix::bench
