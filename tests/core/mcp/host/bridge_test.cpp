// The bridge over real sockets on 127.0.0.1: raw request bytes in, the exact
// reply bytes out, with an emitter that stands in for the page.

#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "tests/support/loopback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orvix::mcp::host::BridgeOptions;
using orvix::mcp::host::BridgeStatus;
using orvix::mcp::host::McpBridgeState;

constexpr char const* kToken = "test-token-0123456789abcdef";

// Builds the exact bytes the bridge is expected to send: a status line, a JSON content type, a
// Content-Length equal to body.size() in bytes, and Connection: close. The tests compare whole
// replies with EXPECT_EQ, so any change to header order or spacing here must match the bridge byte
// for byte.
std::string reply(unsigned status, char const* reason, std::string const& body)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// The error body lists its members as code, message, ok, which is ascending name order; that
// matches the key order nlohmann::json's default object type produces when the bridge dumps it.
std::string error_reply(unsigned status, char const* reason, char const* code, char const* message)
{
    return reply(
        status, reason, std::string(R"({"code":")") + code + R"(","message":")" + message + R"(","ok":false})");
}

// The port of the bridge under test, for the Host header a local client sends.
std::uint16_t& bridge_port()
{
    // Set by Bridge::start and again in LifecycleAndIdsAcrossRestarts after a restart. Every
    // request built through host_line carries this port, and the bridge refuses a Host without the
    // exact port, so a stale value turns allowed requests into 403s.
    static std::uint16_t port = 0;
    return port;
}

std::string host_line() { return "Host: 127.0.0.1:" + std::to_string(bridge_port()) + "\r\n"; }

std::string status_request() { return "GET /mcp/status HTTP/1.1\r\n" + host_line() + "\r\n"; }

// The default token is kToken, the one Bridge::start registers; tests pass another string to check
// refusal.
std::string call_request(std::string const& body, std::string const& token = kToken)
{
    return "POST /mcp/call HTTP/1.1\r\n" + host_line() + "Authorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// For example, count 2 gives "X-0: y\r\nX-1: y\r\n\r\n". The final blank line ends the head, so
// the result can follow a request line directly.
std::string many_header_lines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += "X-" + std::to_string(i) + ": y\r\n";
    }
    return lines + "\r\n";
}

// A client socket on 127.0.0.1 that gives up after a few seconds, so that a
// fault shows as a failed test rather than a hang.
class Client {
public:
    // Connects with a five-second limit; connected() reports whether that worked, and a failed
    // connect leaves an invalid descriptor.
    explicit Client(std::uint16_t port)
        : m_fd(orvix::test_support::connect_to_loopback(port, std::chrono::seconds(5)))
    {
    }

    bool connected() const { return m_fd.valid(); }
    int fd() const { return m_fd.get(); }

    void send(std::string const& bytes) const
    {
        // MSG_NOSIGNAL makes a send to a connection the bridge already closed fail with an error
        // instead of raising SIGPIPE. ASSERT_EQ may only be used in a function returning void, and
        // on failure it ends this call, not the test.
        ASSERT_EQ(::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // Everything until the bridge closes the connection.
    std::string receive_all() const
    {
        std::string received;
        std::array<char, 4096> buffer {};
        while (true) {
            // recv returns 0 when the bridge closes in order and a negative value on error or
            // timeout; either ends the loop with whatever arrived so far.
            auto const count = ::recv(m_fd.get(), buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                return received;
            }
            received.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }

    // Sends one byte every 50 ms, for at most two seconds, until the bridge
    // closes the connection; whether it did.
    bool drip_until_closed(char byte) const
    {
        // 40 rounds of 50 ms make the two-second bound. The send result is ignored because once
        // the bridge has closed, the send is expected to fail.
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(50ms);
            static_cast<void>(::send(m_fd.get(), &byte, 1, MSG_NOSIGNAL));
            // poll with a zero timeout only checks readiness, without waiting. POLLIN is also
            // reported at end of stream, so a close without reply counts as closed. Callers then
            // use receive_all to check that nothing was sent.
            pollfd ready { m_fd.get(), POLLIN, 0 };
            if (::poll(&ready, 1, 0) == 1) {
                return true;
            }
        }
        return false;
    }

    // Sends the request, ends the sending side and reads the whole reply.
    std::string exchange(std::string const& request) const
    {
        // shutdown(SHUT_WR) tells the bridge that no more bytes come. Without it, the "nothing at
        // all" case would give the bridge nothing to read and no end of stream either.
        send(request);
        ::shutdown(m_fd.get(), SHUT_WR);
        return receive_all();
    }

private:
    // Each Client owns its descriptor, so leaving a Client's scope closes its connection.
    // ClientClosingMidBodyFailsTheNextStopOnly relies on this.
    orvix::system::UniqueFd m_fd;
};

// Stands in for the page: records every event and, when told to, answers it
// from another thread through resolve, or reports that emitting failed.
class FakeEmitter : public orvix::mcp::host::BridgeEmitter {
public:
    using Answer = std::function<void(json const& payload)>;

    // Each event is recorded and waiters are woken before the fail check, so a failed emit still
    // shows up in wait_for_events. The answer and the payload are copied under the lock, so a
    // later answer_with cannot change a call already in flight.
    bool emit_request(std::string_view event_name, json const& payload) override
    {
        std::function<void()> work;
        {
            std::scoped_lock const lock(m_mutex);
            m_events.emplace_back(std::string(event_name), payload);
            m_changed.notify_all();
            if (m_fail) {
                return false;
            }
            if (m_answer) {
                work = [answer = m_answer, payload] { answer(payload); };
            }
        }
        // The answer runs on its own std::thread, built here from work, and the thread is kept so
        // join_answerers can join it. Returning true while it runs matches a page that answers
        // later through resolve.
        if (work) {
            std::scoped_lock const lock(m_mutex);
            m_answerers.emplace_back(std::move(work));
        }
        return true;
    }

    // Waits for every answering thread; the fixture calls it before the bridge goes.
    void join_answerers()
    {
        // The threads are swapped out under the lock and joined outside it, so emit_request can
        // still take the lock while they finish. Each std::thread must be joined before it is
        // destroyed, or the program terminates.
        std::vector<std::thread> answerers;
        {
            std::scoped_lock const lock(m_mutex);
            answerers.swap(m_answerers);
        }
        for (auto& answerer : answerers) {
            answerer.join();
        }
    }

    // Without an answer set, emit_request records the event and returns true but nothing resolves
    // it. NoAnswerEmitFailureAndDoubleResolve and SeventeenthRequestIsBusyAtOnce rely on this.
    void answer_with(Answer answer)
    {
        std::scoped_lock const lock(m_mutex);
        m_answer = std::move(answer);
    }

    // From then on every emit_request returns false, which the bridge reports as a 503 "webview
    // bridge is not available".
    void fail()
    {
        std::scoped_lock const lock(m_mutex);
        m_fail = true;
    }

    // Waits until at least count events arrived; gives a copy of them.
    std::vector<std::pair<std::string, json>> wait_for_events(std::size_t count)
    {
        // wait_for gives up after five seconds and returns the copy anyway, so callers check its
        // size. With count 0 the predicate already holds, and the call just takes a snapshot.
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_events.size() >= count; });
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, json>> m_events;
    Answer m_answer;
    bool m_fail = false;
    std::vector<std::thread> m_answerers;
};

class Bridge : public ::testing::Test {
protected:
    // Answers are joined before stop because each one captures this and calls m_state->resolve.
    // The stop result is ignored: some tests have already stopped the bridge or expect stop to
    // report an error.
    void TearDown() override
    {
        m_emitter->join_answerers();
        auto const stopped = m_state->stop();
        static_cast<void>(stopped);
    }

    // Port 0 lets the system choose a free port. EXPECT_TRUE is used instead of ASSERT because
    // this function returns a value; on failure the port becomes 0 and later connects fail.
    std::uint16_t start(BridgeOptions options = {})
    {
        m_state = std::make_unique<McpBridgeState>(std::move(options));
        auto const status = m_state->start(m_emitter, 0, kToken, orvix::mcp::host::WriteMode::ReadOnly);
        EXPECT_TRUE(status.has_value()) << status.error();
        bridge_port() = status ? status->port : 0;
        return bridge_port();
    }

    // Every relayed call is resolved with the id taken from its payload, so the reply carries this
    // status and body verbatim.
    void answer_every_call(std::uint16_t status, std::string const& body)
    {
        m_emitter->answer_with([this, status, body](json const& payload) {
            m_state->resolve(payload["id"].get<std::string>(), status, body);
        });
    }

    std::shared_ptr<FakeEmitter> m_emitter = std::make_shared<FakeEmitter>();
    // Default-constructed so TearDown, stop and status work in tests that never call start, such
    // as the idle stop in LifecycleAndIdsAcrossRestarts.
    std::unique_ptr<McpBridgeState> m_state = std::make_unique<McpBridgeState>();
};

TEST_F(Bridge, StatusNeedsNoToken)
{
    auto const port = start();
    Client const client(port);
    // The request has no Authorization header. The status body shows the chosen port and the
    // read-only write mode passed by Bridge::start.
    EXPECT_EQ(client.exchange(status_request()),
        reply(200, "OK",
            R"({"host":"127.0.0.1","port":)" + std::to_string(port)
                + R"(,"protocol":"rozevor-desktop-bridge/1","status":"ok","writeMode":"read_only"})"));
    EXPECT_EQ(m_state->status(), (BridgeStatus { "127.0.0.1", port, true }));
}

TEST_F(Bridge, ErrorReplies)
{
    BridgeOptions options;
    // These small limits make the last two cases fail: 2000 'a' bytes pass 1024 bytes, and a
    // request line plus 10 header lines pass 8 lines. Neither request has a Host line, yet the
    // expected refusal is "request head too large", not a Host refusal.
    options.max_head_bytes = 1024;
    options.max_head_lines = 8;
    auto const port = start(std::move(options));

    struct Case {
        char const* label;
        std::string request;
        std::string expected;
    };
    // The cases expect method and path checks to be case-sensitive ("post" gets 405), and a query
    // string to make /mcp/status unknown. An unknown path gives 404 whatever the method, while
    // /mcp/call with GET gives 405. The Bearer scheme and the token must match exactly.
    std::vector<Case> const cases {
        { "empty head", "\r\n", error_reply(400, "Bad Request", "invalid_request", "malformed request") },
        { "one word", "GET\r\n\r\n", error_reply(400, "Bad Request", "invalid_request", "malformed request") },
        { "nothing at all", "", error_reply(400, "Bad Request", "invalid_request", "malformed request") },
        { "POST on status", "POST /mcp/status HTTP/1.1\r\n" + host_line() + "\r\n",
            error_reply(404, "Not Found", "not_found", "unknown endpoint") },
        { "status with a query", "GET /mcp/status?x HTTP/1.1\r\n" + host_line() + "\r\n",
            error_reply(404, "Not Found", "not_found", "unknown endpoint") },
        { "other path", "GET / HTTP/1.1\r\n" + host_line() + "\r\n",
            error_reply(404, "Not Found", "not_found", "unknown endpoint") },
        { "GET on call", "GET /mcp/call HTTP/1.1\r\n" + host_line() + "\r\n",
            error_reply(405, "Method Not Allowed", "method_not_allowed", "use POST") },
        { "lower-case post", "post /mcp/call HTTP/1.1\r\n" + host_line() + "\r\n",
            error_reply(405, "Method Not Allowed", "method_not_allowed", "use POST") },
        { "no token", "POST /mcp/call HTTP/1.1\r\n" + host_line() + "Content-Length: 2\r\n\r\n{}",
            error_reply(401, "Unauthorized", "unauthorized", "invalid bridge token") },
        { "lower-case bearer",
            "POST /mcp/call HTTP/1.1\r\n" + host_line() + "Authorization: bearer " + std::string(kToken) + "\r\n\r\n",
            error_reply(401, "Unauthorized", "unauthorized", "invalid bridge token") },
        { "token with extra characters", call_request("{}", std::string(kToken) + "x"),
            error_reply(401, "Unauthorized", "unauthorized", "invalid bridge token") },
        { "body over 1 MiB, unread", call_request("").replace(call_request("").find("Length: 0"), 9, "Length: 1048577"),
            error_reply(413, "Payload Too Large", "invalid_request", "body too large") },
        { "head over the byte bound", "GET /mcp/status HTTP/1.1\r\nX: " + std::string(2000, 'a') + "\r\n\r\n",
            error_reply(400, "Bad Request", "invalid_request", "request head too large") },
        { "head over the line bound", "GET /mcp/status HTTP/1.1\r\n" + many_header_lines(10),
            error_reply(400, "Bad Request", "invalid_request", "request head too large") },
    };
    // Each case gets a new connection, because every reply closes its connection.
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        Client const client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.exchange(test.request), test.expected);
    }
    EXPECT_TRUE(m_emitter->wait_for_events(0).empty()) << "no refused call reaches the page";
}

TEST_F(Bridge, RelaysCallsAndReturnsThePagesAnswer)
{
    auto const port = start();
    answer_every_call(201, R"({"result":[1,2]})");

    struct Case {
        char const* label;
        std::string body;
        json relayed;
    };
    // In order, the relayed body should be: JSON parsed without its surrounding spaces, null for
    // anything that is not JSON or is empty, nesting accepted to depth 1,024 but not 1,025, and
    // brackets inside a string left uncounted. Two times 524,288 brackets make exactly 1,048,576
    // bytes, 1 MiB.
    std::vector<Case> const cases {
        { "JSON body", R"( {"tool":"list","args":{"b":1,"a":2}} )",
            json::parse(R"({"tool":"list","args":{"b":1,"a":2}})") },
        { "not JSON", "not json", nullptr },
        { "empty body", "", nullptr },
        // Nesting is bounded as for page arguments; deeper is not JSON, and a
        // body nested as deep as its size allows must not overflow the stack.
        { "nested 1,024 deep", std::string(1024, '[') + std::string(1024, ']'),
            json::parse(std::string(1024, '[') + std::string(1024, ']')) },
        { "nested 1,025 deep", std::string(1025, '[') + std::string(1025, ']'), nullptr },
        { "nested through 1 MiB", std::string(524'288, '[') + std::string(524'288, ']'), nullptr },
        { "brackets inside strings do not nest", "[\"" + std::string(2000, '[') + "\"]",
            json::array({ std::string(2000, '[') }) },
    };
    // Ids are "mcpc-" plus a counter starting at 0, so the nth call here (0-based) gets "mcpc-n".
    std::size_t seen = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        Client const client(port);
        EXPECT_EQ(client.exchange(call_request(test.body)), reply(201, "OK", R"({"result":[1,2]})"));
        auto const events = m_emitter->wait_for_events(++seen);
        ASSERT_EQ(events.size(), seen);
        EXPECT_EQ(events.back().first, "mcp://bridge-request");
        EXPECT_EQ(events.back().second,
            (json { { "id", "mcpc-" + std::to_string(seen - 1) }, { "method", "call" }, { "token", kToken },
                { "body", test.relayed } }));
    }
    // The payload's members are in ascending order of their names.
    EXPECT_EQ(m_emitter->wait_for_events(1).front().second.dump().substr(0, 8), R"({"body":)");

    // A letter-only Content-Length reads as 0: the body is null.
    Client const client(port);
    EXPECT_EQ(client.exchange("POST /mcp/call HTTP/1.1\r\n" + host_line() + "Authorization: Bearer "
                  + std::string(kToken) + "\r\nContent-Length: abc\r\n\r\n"),
        reply(201, "OK", R"({"result":[1,2]})"));
    // Seven cases plus this request make eight events; the last one's body must be null.
    EXPECT_EQ(m_emitter->wait_for_events(cases.size() + 1).back().second["body"], nullptr);
}

TEST_F(Bridge, AnswersOnlyRequestsFromThisMachine)
{
    auto const port = start();
    answer_every_call(200, "{}");
    auto const with_port = ":" + std::to_string(port);
    auto const status = [](std::string const& headers) { return "GET /mcp/status HTTP/1.1\r\n" + headers + "\r\n"; };
    auto const call = [](std::string const& headers) {
        return "POST /mcp/call HTTP/1.1\r\n" + headers + "Authorization: Bearer " + kToken
            + "\r\nContent-Length: 2\r\n\r\n{}";
    };
    auto const host_refused = error_reply(403, "Forbidden", "forbidden", "host not allowed");
    auto const origin_refused = error_reply(403, "Forbidden", "forbidden", "origin not allowed");

    struct Case {
        std::string headers;
        // A reference, so the loop can tell allowed cases from refused ones by address; the text
        // of allowed is never compared. All referenced strings outlive cases.
        std::string const& expected;
    };
    std::string const allowed = "allowed";
    // Every Origin line must be local, with any port or none. A single foreign or "null" Origin
    // refuses the request even if the Host is allowed, and with a foreign Host and a foreign
    // Origin the origin refusal is the one expected.
    std::vector<Case> const cases {
        // What local clients send.
        { "Host: 127.0.0.1" + with_port + "\r\n", allowed },
        { "Host: localhost" + with_port + "\r\n", allowed },
        { "host: LocalHost" + with_port + "\r\n", allowed },
        { "Host: [::1]" + with_port + "\r\n", allowed },
        { "Host: localhost" + with_port + "\r\nOrigin: http://localhost:5173\r\n", allowed },
        { "Host: 127.0.0.1" + with_port + "\r\nOrigin: https://127.0.0.1\r\nOrigin: http://[::1]:9\r\n", allowed },
        // A page whose host name was pointed at 127.0.0.1.
        { "Host: evil.example" + with_port + "\r\n", host_refused },
        { "Host: evil.example\r\n", host_refused },
        { "Host: 127.0.0.1.nip.io" + with_port + "\r\n", host_refused },
        { "Host: localhost.\r\n", host_refused },
        { "", host_refused },
        { "Host: 127.0.0.1\r\n", host_refused },
        { "Host: 127.0.0.1:1" + with_port + "\r\n", host_refused },
        { "Host: 127.0.0.1" + with_port + "\r\nHost: evil.example\r\n", host_refused },
        { "Host: [::1]\r\n", host_refused },
        { "Host: localhost:0" + with_port + "\r\n", host_refused },
        // Any foreign origin, however local its Host claims to be.
        { "Host: 127.0.0.1" + with_port + "\r\nOrigin: http://evil.example\r\n", origin_refused },
        { "Host: 127.0.0.1" + with_port + "\r\nOrigin: null\r\n", origin_refused },
        { "Host: 127.0.0.1" + with_port + "\r\nOrigin: http://localhost.evil.example\r\n", origin_refused },
        { "Host: 127.0.0.1" + with_port + "\r\nOrigin: http://localhost\r\nOrigin: https://evil.example\r\n",
            origin_refused },
        { "Host: evil.example\r\nOrigin: http://evil.example\r\n", origin_refused },
    };
    std::size_t relayed = 0;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.headers);
        Client const status_client(port);
        Client const call_client(port);
        // Status and call are both checked for each header set, with a separate connection for
        // each, since each exchange ends its connection.
        auto const status_answer = status_client.exchange(status(test.headers));
        auto const call_answer = call_client.exchange(call(test.headers));
        if (&test.expected == &allowed) {
            EXPECT_NE(status_answer.find("\"status\":\"ok\""), std::string::npos) << status_answer;
            EXPECT_EQ(call_answer, reply(200, "OK", "{}"));
            ++relayed;
        } else {
            EXPECT_EQ(status_answer, test.expected);
            EXPECT_EQ(call_answer, test.expected);
        }
    }
    // Only the six allowed call cases should reach the page.
    EXPECT_EQ(m_emitter->wait_for_events(relayed).size(), relayed) << "no refused call reaches the page";
}

TEST_F(Bridge, ASlowClientIsClosedAtItsHeadDeadline)
{
    BridgeOptions options;
    // Only the head deadline is shortened. A byte every 50 ms should not extend it, so the bridge
    // is expected to close the connection within the two seconds drip_until_closed allows.
    options.head_timeout = 300ms;
    auto const port = start(std::move(options));
    Client const client(port);
    client.send("POST /mcp/call HTTP/1.1\r\n");
    // One header byte every 50 ms keeps the connection busy, but its whole
    // head is due 300 ms after the accept.
    EXPECT_TRUE(client.drip_until_closed('X'))
        << "the connection outlived its deadline by more than a second and a half";
    EXPECT_EQ(client.receive_all(), "") << "closed without a reply";
    EXPECT_TRUE(m_emitter->wait_for_events(0).empty());
}

TEST_F(Bridge, ASlowBodyIsClosedAtItsDeadline)
{
    BridgeOptions options;
    options.io_timeout = 300ms;
    auto const port = start(std::move(options));
    Client const client(port);
    // The head is sent whole and the 100-byte body is left out. At most 40 dripped spaces can
    // follow, so the body never completes; a byte every 50 ms, well inside 300 ms, still ends in a
    // close, which shows the deadline counts over the whole body rather than between reads.
    auto request = call_request(std::string(100, ' '));
    client.send(request.substr(0, request.size() - 100));
    EXPECT_TRUE(client.drip_until_closed(' '));
    EXPECT_EQ(client.receive_all(), "");
    EXPECT_TRUE(m_emitter->wait_for_events(0).empty());
}

TEST_F(Bridge, SilentClientsShutOutNoOne)
{
    auto const port = start();
    answer_every_call(200, "{}");

    // 200 clients that send nothing, or half a head, take no slot.
    std::vector<std::unique_ptr<Client>> silent;
    // Odd i get half a request line; even i send nothing. Twenty full status and call exchanges
    // must still succeed while all 200 stay open.
    for (int i = 0; i < 200; ++i) {
        silent.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(silent.back()->connected());
        if (i % 2 == 1) {
            silent.back()->send("GET /mcp/st");
        }
    }
    for (int i = 0; i < 20; ++i) {
        Client const polite(port);
        ASSERT_NE(polite.exchange(status_request()).find("\"status\":\"ok\""), std::string::npos) << i;
        Client const caller(port);
        ASSERT_EQ(caller.exchange(call_request("{}")), reply(200, "OK", "{}")) << i;
    }
    // Each of the silent may still finish its request.
    silent[1]->send("atus HTTP/1.1\r\n" + host_line() + "\r\n");
    EXPECT_NE(silent[1]->receive_all().find("200 OK"), std::string::npos);
}

TEST_F(Bridge, TheOldestWaitingHeadMakesRoom)
{
    BridgeOptions options;
    // With room for four waiting heads, the fifth connection makes the bridge close the first one,
    // as the 20 ms gaps fix the accept order.
    options.max_waiting_connections = 4;
    auto const port = start(std::move(options));
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<Client>(port));
        waiting.back()->send("GET /mcp/st");
        // Accepted in this order.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(waiting.front()->receive_all(), "") << "the oldest is closed without a reply";
    for (std::size_t i = 1; i < waiting.size(); ++i) {
        waiting[i]->send("atus HTTP/1.1\r\n" + host_line() + "\r\n");
        EXPECT_NE(waiting[i]->receive_all().find("200 OK"), std::string::npos) << i;
    }
}

TEST_F(Bridge, NoAnswerEmitFailureAndDoubleResolve)
{
    BridgeOptions options;
    // No answer is set, so the call waits 200 ms and gets a 503; afterwards its id mcpc-0 can no
    // longer be resolved.
    options.relay_timeout = 200ms;
    auto const port = start(std::move(options));

    {
        Client const client(port);
        EXPECT_EQ(client.exchange(call_request("{}")),
            error_reply(503, "Service Unavailable", "desktop_unavailable", "desktop bridge did not respond"));
        EXPECT_FALSE(m_state->resolve("mcpc-0", 200, "{}")) << "too late: the entry is gone";
    }

    // The id counter still advances when emitting fails, so this call is mcpc-1.
    m_emitter->fail();
    {
        Client const client(port);
        EXPECT_EQ(client.exchange(call_request("{}")),
            error_reply(503, "Service Unavailable", "desktop_unavailable", "webview bridge is not available"));
        EXPECT_FALSE(m_state->resolve("mcpc-1", 200, "{}"));
    }
    EXPECT_FALSE(m_state->resolve("mcpc-999", 200, "{}")) << "never issued";
}

TEST_F(Bridge, SecondResolveOfAnIdIsFalse)
{
    auto const port = start();
    std::vector<bool> results;
    // results is written on the answering thread and read only after join_answerers, and the join
    // orders the write before the read.
    m_emitter->answer_with([&](json const& payload) {
        auto const id = payload["id"].get<std::string>();
        bool const first = m_state->resolve(id, 200, R"({"first":true})");
        bool const second = m_state->resolve(id, 200, R"({"second":true})");
        results = { first, second };
    });
    Client const client(port);
    EXPECT_EQ(client.exchange(call_request("{}")), reply(200, "OK", R"({"first":true})"));
    m_emitter->join_answerers();
    EXPECT_EQ(results, (std::vector<bool> { true, false }));
}

TEST_F(Bridge, RateLimitSlidesWithTheClock)
{
    // Atomic because the bridge reads the clock from its own threads while the test changes it.
    std::atomic<int> fake_seconds = 0;
    BridgeOptions options;
    options.now = [&fake_seconds] { return BridgeOptions::Clock::time_point {} + std::chrono::seconds(fake_seconds); };
    auto const port = start(std::move(options));
    answer_every_call(200, "{}");

    auto const call = [port] {
        Client const client(port);
        return client.exchange(call_request("{}"));
    };
    // With the clock held at 0, 60 calls pass and the 61st gets 429. A request with a wrong token
    // is then answered 401, not 429, and after the clock moves forward 10 seconds a call passes
    // again.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(call(), reply(200, "OK", "{}")) << "call " << i;
    }
    EXPECT_EQ(call(), error_reply(429, "Too Many Requests", "rate_limited", "too many bridge calls; slow down"));
    {
        Client const unauthorised(port);
        EXPECT_EQ(unauthorised.exchange(call_request("{}", "wrong")),
            error_reply(401, "Unauthorized", "unauthorized", "invalid bridge token"));
    }
    fake_seconds = 10;
    EXPECT_EQ(call(), reply(200, "OK", "{}"));
}

TEST_F(Bridge, SeventeenthRequestIsBusyAtOnce)
{
    auto const port = start();
    // Sixteen calls wait for a page that does not answer.
    std::vector<std::unique_ptr<Client>> holders;
    // The requests are sent without shutting down the sending side, and no answer is set, so each
    // call stays open waiting for the page.
    for (int i = 0; i < 16; ++i) {
        holders.push_back(std::make_unique<Client>(port));
        holders.back()->send(call_request("{}"));
    }
    ASSERT_EQ(m_emitter->wait_for_events(16).size(), 16U);
    // A seventeenth connection, even a token-free status request, is refused with "busy" while
    // sixteen are held.
    Client const probe(port);
    EXPECT_EQ(probe.exchange(status_request()),
        error_reply(503, "Service Unavailable", "busy", "too many concurrent bridge connections"));

    // A slot that comes free serves the next request. The sixteen calls took
    // their ids in the order their threads ran: the answer goes to one of them.
    ASSERT_TRUE(m_state->resolve("mcpc-0", 200, "{}"));
    std::vector<pollfd> waiting;
    waiting.reserve(holders.size());
    for (auto const& holder : holders) {
        waiting.push_back(pollfd { holder->fd(), POLLIN, 0 });
    }
    // Only one holder should become readable within five seconds; its index in waiting is the
    // index in holders.
    ASSERT_EQ(::poll(waiting.data(), waiting.size(), 5000), 1) << "exactly one call is answered";
    auto const answered = std::ranges::find_if(waiting, [](pollfd const& entry) { return entry.revents != 0; });
    EXPECT_EQ(holders[static_cast<std::size_t>(answered - waiting.begin())]->receive_all(), reply(200, "OK", "{}"));
    // The freed slot is released asynchronously, so up to 100 tries 20 ms apart (two seconds)
    // allow for "busy" replies first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Client const next(port);
        auto const answer = next.exchange(status_request());
        if (answer.find("\"busy\"") == std::string::npos) {
            EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the freed slot was never used";
}

TEST_F(Bridge, StopWhileACallWaits)
{
    auto const port = start();
    Client const client(port);
    client.send(call_request("{}"));
    ASSERT_EQ(m_emitter->wait_for_events(1).size(), 1U);

    // stop should not wait for the page: it returns within two seconds and closes the waiting call
    // without a reply. Its pending id can no longer be resolved.
    auto const before = std::chrono::steady_clock::now();
    auto const stopped = m_state->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    EXPECT_EQ(*stopped, (BridgeStatus { "127.0.0.1", 8788, false }));
    EXPECT_EQ(client.receive_all(), "") << "no reply, the connection is closed";
    EXPECT_FALSE(m_state->resolve("mcpc-0", 200, "{}"));
    EXPECT_EQ(m_state->status(), (BridgeStatus { "127.0.0.1", 8788, false }));
}

TEST_F(Bridge, ClientClosingMidBodyFailsTheNextStopOnly)
{
    auto const port = start();
    {
        // Leaving this block closes the client after half of a 1000-byte body has been sent.
        Client const client(port);
        auto request = call_request(std::string(1000, ' '));
        request.resize(request.size() - 500);
        client.send(request);
    }
    // Wait until the connection thread has ended.
    std::this_thread::sleep_for(300ms);
    // Only this stop reports the failure. The bridge still shows as stopped, and the same port
    // binds again for a restart in Apply mode.
    EXPECT_EQ(m_state->stop().error(), "bridge worker failed while stopping");
    EXPECT_EQ(m_state->status(), (BridgeStatus { "127.0.0.1", 8788, false }));
    auto const restarted = m_state->start(m_emitter, port, kToken, orvix::mcp::host::WriteMode::Apply);
    ASSERT_TRUE(restarted.has_value()) << restarted.error();
    EXPECT_EQ(restarted->port, port) << "the same port binds again at once";
}

TEST_F(Bridge, LifecycleAndIdsAcrossRestarts)
{
    // Stopping a bridge that never started returns a status, not an error.
    EXPECT_EQ(m_state->stop(), (BridgeStatus { "127.0.0.1", 8788, false })) << "stop while idle";
    auto const port = start();
    answer_every_call(200, "{}");
    EXPECT_EQ(m_state->start(m_emitter, 0, kToken, orvix::mcp::host::WriteMode::ReadOnly).error(),
        "bridge is already running");

    // A port held by another socket.
    auto holder = orvix::test_support::listen_on_loopback(0, "127.0.0.1", 1);
    ASSERT_TRUE(holder.has_value()) << holder.error();
    auto const held_port = holder->port;
    McpBridgeState other;
    EXPECT_EQ(other.start(m_emitter, held_port, kToken, orvix::mcp::host::WriteMode::ReadOnly).error(),
        "failed to bind 127.0.0.1:" + std::to_string(held_port) + ": Address already in use (os error 98)");
    EXPECT_EQ(other.status(), (BridgeStatus { "127.0.0.1", 8788, false }));

    // These three calls take ids mcpc-0 to mcpc-2.
    for (int i = 0; i < 3; ++i) {
        Client const client(port);
        client.exchange(call_request("{}"));
    }
    ASSERT_TRUE(m_state->stop().has_value());
    auto const restarted = m_state->start(m_emitter, 0, kToken, orvix::mcp::host::WriteMode::Preview);
    ASSERT_TRUE(restarted.has_value());
    // The restarted bridge has a new port, so later Host lines must use it or be refused.
    bridge_port() = restarted->port;
    Client const client(restarted->port);
    client.exchange(call_request("{}"));
    // The id counter survives stop and start, so the fourth call overall is mcpc-3.
    EXPECT_EQ(m_emitter->wait_for_events(4).back().second["id"], "mcpc-3") << "ids continue after a restart";
}

} // namespace
