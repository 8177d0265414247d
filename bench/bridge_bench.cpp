// The bridge under load, on 127.0.0.1.
//
// 1. Round trip: a client makes calls one after another (connect, POST, read
//    the reply until close) while an emitter answers each at once from another
//    thread; p50 and p99 over the calls, beside a baseline measured in the same
//    run: a minimal thread-per-connection HTTP echo server written here.
// 2. Hostile run: 200 hostile connections (silent, slow, garbage, oversized
//    heads) are held open for 10 seconds while a valid client calls within the
//    rate limit. Every valid call must be answered or get the busy 503, and
//    after stop no thread of the bridge may remain.
//
// Usage: bridge_bench [CALLS] [HOSTILE_SECONDS]   (defaults 2000 and 10)

#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "core/src/system/unique_fd.hpp"
#include "tests/support/loopback.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvix::mcp::host;
namespace system = orvix::system;
namespace test_support = orvix::test_support;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The bridge gets this token at start, and every call request sends it as a bearer credential;
// status requests send none.
constexpr char const* kToken = "bench-token-0123456789abcdef";

// One call: the whole reply, or "" when the connection failed.
std::string call(std::uint16_t port, std::string const& request)
{
    // Waits up to 20 seconds to connect. The empty reply returned on failure never starts with a
    // status line, so callers count it as unexpected.
    auto const fd = test_support::connect_to_loopback(port, std::chrono::seconds(20));
    if (!fd.valid()) {
        return {};
    }
    std::string reply;
    // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE. A partial send skips
    // reading, and the function returns an empty string.
    if (::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::array<char, 4096> buffer {};
        ssize_t count = 0;
        // Reads until the peer closes (0) or an error (<0). The reply is complete only because
        // both servers close the connection after answering.
        while ((count = ::recv(fd.get(), buffer.data(), buffer.size(), 0)) > 0) {
            reply.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    return reply;
}

// Content-Length is the body's size in bytes, which tells the server where the body ends.
std::string call_request(std::uint16_t port, std::string const& body)
{
    return "POST /mcp/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer "
        + std::string(kToken) + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\n\r\n" + body;
}

std::string status_request(std::uint16_t port)
{
    return "GET /mcp/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// Answers every relayed call at once, from a thread of its own.
class ImmediatePage : public BridgeEmitter {
public:
    // m_thread is declared last, so it is built only after the mutex, the condition variable, the
    // queue and m_done exist. run() may therefore use them as soon as the thread starts.
    explicit ImmediatePage(McpBridgeState& state)
        : m_state(state)
        , m_thread([this] { run(); })
    {
    }
    ImmediatePage(ImmediatePage const&) = delete;
    ImmediatePage& operator=(ImmediatePage const&) = delete;
    ImmediatePage(ImmediatePage&&) = delete;
    ImmediatePage& operator=(ImmediatePage&&) = delete;
    // m_done is set under the lock, so run() cannot check the predicate, miss the change and then
    // sleep forever. Ids still queued are dropped without an answer.
    ~ImmediatePage() override
    {
        {
            std::scoped_lock const lock(m_mutex);
            m_done = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }

    // Only queues the id and wakes run(); the answer comes later from this object's own thread.
    // The payload's "id" must be a string, or get throws.
    bool emit_request(std::string_view /*event_name*/, nlohmann::json const& payload) override
    {
        {
            std::scoped_lock const lock(m_mutex);
            m_ids.push_back(payload["id"].get<std::string>());
        }
        m_ready.notify_one();
        return true;
    }

private:
    // Sleeps until there is an id or m_done is set. m_done wins even while ids remain.
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_ready.wait(lock, [this] { return m_done || !m_ids.empty(); });
            if (m_done) {
                return;
            }
            auto const id = std::move(m_ids.front());
            m_ids.pop_front();
            // The lock is released around resolve, so emit_request can keep queueing ids while the
            // answer is handed to the bridge.
            lock.unlock();
            // Every call gets status 200 and the same short text result, so the timing reflects
            // the bridge's own path.
            m_state.resolve(id, 200, R"({"content":[{"text":"ok","type":"text"}]})");
            lock.lock();
        }
    }

    McpBridgeState& m_state;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_ids;
    bool m_done = false;
    std::thread m_thread;
};

// The baseline: accept in a loop, a thread per connection that reads the
// head and the body and echoes the body back in an HTTP reply.
class EchoServer {
public:
    // Port 0 lets the system pick any free port, which is kept in m_port. The backlog is 128.
    EchoServer()
    {
        auto listener = test_support::listen_on_loopback(0, "127.0.0.1", 128);
        if (!listener) {
            std::fprintf(stderr, "echo server: %s\n", listener.error().c_str());
            std::exit(1);
        }
        m_listener = std::move(listener->fd);
        m_port = listener->port;
        m_thread = std::thread([this] { accept_loop(); });
    }
    EchoServer(EchoServer const&) = delete;
    EchoServer& operator=(EchoServer const&) = delete;
    EchoServer(EchoServer&&) = delete;
    EchoServer& operator=(EchoServer&&) = delete;
    // Shutting down the listening socket makes the blocked accept4 fail, which ends accept_loop so
    // join can return. Detached connection threads are not waited for.
    ~EchoServer()
    {
        ::shutdown(m_listener.get(), SHUT_RDWR);
        m_thread.join();
    }

    std::uint16_t port() const { return m_port; }

private:
    // Any failure from accept4 ends the loop; the destructor relies on this.
    void accept_loop() const
    {
        while (true) {
            int const fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            std::thread(serve, fd).detach();
        }
    }

    // Reads until it has the head's blank line and the whole body. If the head ends at offset 100
    // and Content-Length is 70, it needs 100 + 4 + 70 = 174 bytes. With no Content-Length, the
    // body is empty. "Connection: close" and the close that follows end the client's
    // read-until-close.
    static void serve(int fd)
    {
        std::string data;
        std::array<char, 8192> buffer {};
        std::size_t body_length = 0;
        std::size_t head_end = std::string::npos;
        while (true) {
            auto const count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                ::close(fd);
                return;
            }
            data.append(buffer.data(), static_cast<std::size_t>(count));
            if (head_end == std::string::npos) {
                head_end = data.find("\r\n\r\n");
                if (head_end != std::string::npos) {
                    // stoul reads the digits after the header name and stops at the "\r".
                    auto const at = data.find("Content-Length: ");
                    body_length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                }
            }
            if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) {
                break;
            }
        }
        auto const body = data.substr(head_end + 4, body_length);
        auto const reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    system::UniqueFd m_listener;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

// Both values are in microseconds.
struct Percentiles {
    double p50_us;
    double p99_us;
};

// Fifty untimed calls come first, so start-up effects stay out of the figures. Each timed call
// opens and closes its own connection, so connect and close are included. Any reply other than 200
// ends the process.
Percentiles measure_calls(std::uint16_t port, int calls)
{
    auto const request = call_request(port, R"({"params":{"arguments":{},"name":"list_notes"},"method":"tools/call"})");
    for (int i = 0; i < 50; ++i) {
        call(port, request);
    }
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        auto const start = Clock::now();
        auto const reply = call(port, request);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!reply.starts_with("HTTP/1.1 200 OK")) {
            std::fprintf(stderr, "unexpected reply: %s\n", reply.c_str());
            std::exit(1);
        }
    }
    std::ranges::sort(times);
    // For 1,000 calls, p50 is index 500 and p99 is index 990 of the sorted times.
    return { times[times.size() / 2], times[(times.size() * 99) / 100] };
}

std::size_t entries_in(char const* folder)
{
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// There is one entry in /proc/self/task for each thread of this process.
std::size_t thread_count() { return entries_in("/proc/self/task"); }

// There is one entry in /proc/self/fd for each open descriptor.
std::size_t descriptor_count() { return entries_in("/proc/self/fd"); }

void round_trip(int calls)
{
    BridgeOptions options;
    // A limit this high means no call in the round trip is turned away as busy.
    options.rate_limit = 1'000'000'000;
    McpBridgeState state(options);
    auto const page = std::make_shared<ImmediatePage>(state);
    // Port 0 lets the bridge pick its port, which comes back in started->port.
    auto const started = state.start(page, 0, kToken, orvix::mcp::host::WriteMode::ReadOnly);
    if (!started) {
        std::fprintf(stderr, "start: %s\n", started.error().c_str());
        std::exit(1);
    }
    // Alternate halves so that drift in the machine's speed hits both alike.
    EchoServer const echo;
    // Each measurement gets calls/2, so the default 2,000 gives four runs of 1,000.
    auto const bridge_first = measure_calls(started->port, calls / 2);
    auto const echo_first = measure_calls(echo.port(), calls / 2);
    auto const echo_second = measure_calls(echo.port(), calls / 2);
    auto const bridge_second = measure_calls(started->port, calls / 2);
    // The p50 is the mean of the two halves; the p99 is the worse of the two.
    Percentiles const bridge { (bridge_first.p50_us + bridge_second.p50_us) / 2,
        std::max(bridge_first.p99_us, bridge_second.p99_us) };
    Percentiles const baseline { (echo_first.p50_us + echo_second.p50_us) / 2,
        std::max(echo_first.p99_us, echo_second.p99_us) };
    // A failed stop is only reported; the figures are still printed.
    if (auto const stopped = state.stop(); !stopped) {
        std::fprintf(stderr, "stop: %s\n", stopped.error().c_str());
    }

    std::printf("round trip over %d calls each\n", calls);
    std::printf("  bridge    p50 %8.1f us   p99 %8.1f us\n", bridge.p50_us, bridge.p99_us);
    std::printf("  baseline  p50 %8.1f us   p99 %8.1f us   (thread-per-connection HTTP echo)\n", baseline.p50_us,
        baseline.p99_us);
    std::printf(
        "  ratio     p50 %8.3f      p99 %8.3f\n", bridge.p50_us / baseline.p50_us, bridge.p99_us / baseline.p99_us);
}

// A hostile connection and what it does every tick.
struct Hostile {
    // Kinds are assigned as i % 4, so each of the four gets 50 of the 200 connections.
    enum class Kind {
        Silent,
        Slow,
        Garbage,
        Oversized,
    };
    Kind kind;
    // -1 means not connected; the connection is made again on the next tick.
    int fd = -1;
};

void hostile_run(int seconds)
{
    // Counting before start means any thread or descriptor the bridge leaves after stop shows up
    // as a difference.
    auto const threads_before = thread_count();
    auto const descriptors_before = descriptor_count();
    McpBridgeState state;
    auto const page = std::make_shared<ImmediatePage>(state);
    auto const started = state.start(page, 0, kToken, orvix::mcp::host::WriteMode::ReadOnly);
    if (!started) {
        std::fprintf(stderr, "start: %s\n", started.error().c_str());
        std::exit(1);
    }
    auto const port = started->port;

    std::vector<Hostile> hostiles;
    hostiles.reserve(200);
    for (int i = 0; i < 200; ++i) {
        hostiles.push_back({ static_cast<Hostile::Kind>(i % 4), -1 });
    }
    std::atomic<bool> done = false;
    std::atomic<int> reconnects = 0;
    // One thread drives all 200 connections, once every 100 ms tick.
    std::thread attacker([&] {
        // A fixed seed makes the garbage bytes the same on every run.
        std::mt19937 random(12345);
        std::string const big_line = "X-Filler: " + std::string(4000, 'z') + "\r\n";
        while (!done.load()) {
            for (auto& hostile : hostiles) {
                if (hostile.fd < 0) {
                    // release gives the descriptor to the entry, which closes it by hand later.
                    // Non-blocking mode keeps recv and send on one connection from holding up the
                    // rest. Sending starts on the tick after the connect.
                    hostile.fd = test_support::connect_to_loopback(port).release();
                    if (hostile.fd >= 0) {
                        ::fcntl(hostile.fd, F_SETFL, O_NONBLOCK);
                        ++reconnects;
                    }
                    continue;
                }
                std::array<char, 512> sink {};
                // Reading 0 means the bridge closed the connection, so it is reopened on a later
                // tick. On this non-blocking socket, -1 with nothing to read keeps the connection.
                if (::recv(hostile.fd, sink.data(), sink.size(), 0) == 0) {
                    ::close(hostile.fd);
                    hostile.fd = -1;
                    continue;
                }
                std::string bytes;
                switch (hostile.kind) {
                case Hostile::Kind::Silent:
                    break;
                // Slow adds one byte per tick to a head that never ends. Oversized adds a
                // 4,012-byte header line each tick.
                case Hostile::Kind::Slow:
                    bytes = "P";
                    break;
                case Hostile::Kind::Garbage:
                    for (int i = 0; i < 64; ++i) {
                        bytes.push_back(static_cast<char>(random() & 0xFFU));
                    }
                    break;
                case Hostile::Kind::Oversized:
                    bytes = big_line;
                    break;
                }
                // EAGAIN means the send buffer is full, and the connection is kept. Any other send
                // error closes it, and it is reopened on a later tick.
                if (!bytes.empty() && ::send(hostile.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0
                    && errno != EAGAIN) {
                    ::close(hostile.fd);
                    hostile.fd = -1;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    // The polite client: a request every 100 ms, status and call in turn, so
    // that its calls stay within the rate limit of 60 per 10 s.
    int requests = 0;
    int answered = 0;
    int busy = 0;
    int other = 0;
    // The call alternates with the status request. At one request per 100 ms, that is at most 50
    // calls in 10 s, under the limit of 60.
    auto const call_text = call_request(port, R"({"method":"tools/list"})");
    auto const status_text = status_request(port);
    auto const end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        auto const reply = call(port, requests % 2 == 0 ? status_text : call_text);
        ++requests;
        if (reply.starts_with("HTTP/1.1 200 OK")) {
            ++answered;
        } else if (reply.starts_with("HTTP/1.1 503 Service Unavailable")
            && reply.find("\"busy\"") != std::string::npos) {
            ++busy;
        } else {
            ++other;
            std::printf("  unexpected reply: \"%s\"\n", reply.substr(0, 80).c_str());
        }
        std::this_thread::sleep_for(100ms);
    }
    // The thread that drives the hostile connections is stopped before their descriptors are
    // closed, because it still uses them.
    done = true;
    attacker.join();
    for (auto& hostile : hostiles) {
        if (hostile.fd >= 0) {
            ::close(hostile.fd);
        }
    }

    auto const stop_start = Clock::now();
    auto const stopped = state.stop();
    auto const stop_ms = std::chrono::duration<double, std::milli>(Clock::now() - stop_start).count();
    // The page's answering thread is the benchmark's own; it goes with the page.
    auto const threads_after_stop = thread_count() - 1;
    // Counted after every hostile descriptor is closed, so it can be compared with the count
    // before start.
    auto const descriptors_after_stop = descriptor_count();

    // Zero requests would divide by zero, so the share is then taken as 0.
    double const answered_share = requests == 0 ? 0 : 100.0 * answered / requests;
    std::printf("hostile run: 200 hostile connections for %d s (%d connects in all)\n", seconds, reconnects.load());
    std::printf("  polite requests: %d, %d answered 200 (%.1f %%), %d busy 503, %d other\n", requests, answered,
        answered_share, busy, other);
    std::printf("  stop took %.1f ms (%s); threads before start %zu, after stop %zu; descriptors %zu, %zu\n", stop_ms,
        stopped ? "no error" : stopped.error().c_str(), threads_before, threads_after_stop, descriptors_before,
        descriptors_after_stop);
    // Passing needs no unexpected reply, at least 95 % answered with 200, and threads and
    // descriptors back to their counts before start. Busy 503s are allowed but count against the
    // 95 %.
    bool const passed = other == 0 && answered_share >= 95.0 && threads_after_stop == threads_before
        && descriptors_after_stop == descriptors_before;
    std::printf("  outcome: %s\n",
        passed ? "at least 95 % of polite requests answered; no bridge thread or descriptor left" : "FAILED");
    if (!passed) {
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for an argument that is not a number.
    int const calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    int const seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    // At least 1,000 calls gives each half at least 500, so p99 still lies among the sorted times.
    round_trip(std::max(calls, 1000));
    hostile_run(seconds);
    return 0;
}
