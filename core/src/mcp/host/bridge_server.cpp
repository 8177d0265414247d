#include "core/src/mcp/host/bridge_server.hpp"

#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/mcp/host/http_response.hpp"
#include "core/src/mcp/host/request_head.hpp"
#include "core/src/system/json_depth.hpp"
#include "core/src/system/secret_compare.hpp"
#include "core/src/system/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvix::mcp::host {
namespace {

constexpr std::uint64_t kMaxActiveConnections = 16;
constexpr int kAcceptPollMs = 50;
constexpr std::uint64_t kMaxBodyBytes = 1'048'576;
constexpr std::size_t kReadBufferBytes = 8192;

// A read that ends before the declared body is complete.
constexpr int kUnexpectedEnd = ECONNABORTED;

// Sets how long a receive (SO_RCVTIMEO) or a send (SO_SNDTIMEO) on fd may
// wait without progress; never zero, which would mean forever.
void set_socket_timeout(int fd, int option, std::chrono::microseconds timeout)
{
    auto const microseconds = std::max<std::chrono::microseconds::rep>(timeout.count(), 1);
    timeval const value { static_cast<time_t>(microseconds / 1'000'000),
        static_cast<suseconds_t>(microseconds % 1'000'000) };
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

// Reads through one buffer of 8 KiB: the head line by line, then the body.
// The whole request must arrive before the deadline: a client that sends a
// byte now and then cannot hold a connection slot beyond it.
class BufferedReader {
public:
    BufferedReader(int fd, std::chrono::steady_clock::time_point deadline)
        : m_fd(fd)
        , m_deadline(deadline)
    {
    }

    enum class LineStatus {
        Line,
        EndOfStream,
        TooLong,
        Error,
    };

    // Reads up to and including the next "\n", or to the end of the stream,
    // but never more than limit bytes.
    LineStatus read_line(std::string& line, std::size_t limit)
    {
        line.clear();
        while (true) {
            if (m_begin == m_end) {
                if (int const error = fill(); error != 0) {
                    m_error = error;
                    return LineStatus::Error;
                }
                if (m_begin == m_end) {
                    return line.empty() ? LineStatus::EndOfStream : LineStatus::Line;
                }
            }
            auto const* start = m_buffer.data() + m_begin;
            auto const available = m_end - m_begin;
            auto const* newline = static_cast<char const*>(std::memchr(start, '\n', available));
            auto const take = newline != nullptr ? static_cast<std::size_t>(newline - start) + 1 : available;
            if (line.size() + take > limit) {
                return LineStatus::TooLong;
            }
            line.append(start, take);
            m_begin += take;
            if (newline != nullptr) {
                return LineStatus::Line;
            }
        }
    }

    // Reads exactly size bytes into destination: buffered bytes first, then
    // straight from the socket. 0, or an errno.
    int read_exact(char* destination, std::size_t size)
    {
        auto const buffered = std::min(size, m_end - m_begin);
        std::memcpy(destination, m_buffer.data() + m_begin, buffered);
        m_begin += buffered;
        std::size_t filled = buffered;
        while (filled < size) {
            if (int const error = arm(); error != 0) {
                return error;
            }
            auto const count = ::recv(m_fd, destination + filled, size - filled, 0);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            }
            if (count == 0) {
                return kUnexpectedEnd;
            }
            filled += static_cast<std::size_t>(count);
        }
        return 0;
    }

    int error() const { return m_error; }

private:
    // Lets the next receive wait only until the deadline; ETIMEDOUT once it has passed.
    int arm() const
    {
        auto const left = m_deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return ETIMEDOUT;
        }
        set_socket_timeout(m_fd, SO_RCVTIMEO, std::chrono::ceil<std::chrono::microseconds>(left));
        return 0;
    }

    int fill()
    {
        while (true) {
            if (int const error = arm(); error != 0) {
                return error;
            }
            auto const count = ::recv(m_fd, m_buffer.data(), m_buffer.size(), 0);
            if (count >= 0) {
                m_begin = 0;
                m_end = static_cast<std::size_t>(count);
                return 0;
            }
            if (errno != EINTR) {
                // A receive time-out: the client made no progress for too long.
                return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
            }
        }
    }

    int m_fd;
    std::chrono::steady_clock::time_point m_deadline;
    std::array<char, kReadBufferBytes> m_buffer {};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    int m_error = 0;
};

int write_error(int connection, unsigned status, std::string_view code, std::string_view message)
{
    return write_response(connection, status, error_body(code, message));
}

std::string status_body(ConnectionContext const& context)
{
    nlohmann::json const body {
        { "host", kBridgeHost },
        { "port", context.port },
        { "protocol", kBridgeProtocol },
        { "status", "ok" },
        { "writeMode", context.write_mode },
    };
    return body.dump();
}

void remove_pending(PendingRegistry& registry, std::string const& id)
{
    auto const guard = registry.mutex.lock();
    if (!guard.poisoned()) {
        registry.senders.erase(id);
    }
}

// accept(2) asks Linux programs to treat these like "try again"; so are a
// connection the client gave up before it was accepted and a temporary lack
// of descriptors or memory, which a hostile client could otherwise use to end
// the listener for good.
bool is_transient_accept_error(int error)
{
    switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

// The work of a connection thread started for a connection that could not be
// served: the busy reply, without reading anything.
int busy_reply(int connection, std::chrono::milliseconds io_timeout)
{
    set_socket_timeout(connection, SO_SNDTIMEO, io_timeout);
    return write_error(connection, 503, "busy", "too many concurrent bridge connections");
}

// Joins the connection threads that have ended, noting any failure.
void reap(ConnectionContext const& context)
{
    if (reap_finished_workers(*context.workers)) {
        context.worker_failed->store(true, std::memory_order_release);
    }
}

} // namespace

int write_response(int connection, unsigned status, std::string_view body)
{
    auto const text = response_text(status, body);
    std::string_view remaining = text;
    while (!remaining.empty()) {
        // MSG_NOSIGNAL: a client that went away must not end the process with SIGPIPE.
        auto const sent = ::send(connection, remaining.data(), remaining.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        }
        remaining.remove_prefix(static_cast<std::size_t>(sent));
    }
    return 0;
}

bool accept_loop(system::UniqueFd listener, ConnectionContext const& context)
{
    auto& running = *context.running;
    while (running.load(std::memory_order_acquire)) {
        // Wait up to one poll interval for a connection, so that a stop is
        // noticed in time. Finished connection threads are reaped after a
        // connection has been handed on (or after an idle interval), never
        // while a client waits to be accepted.
        pollfd waiting { listener.get(), POLLIN, 0 };
        int const ready = ::poll(&waiting, 1, kAcceptPollMs);
        if (ready < 0 && errno != EINTR) {
            running.store(false, std::memory_order_release);
            return false;
        }
        if (ready <= 0) {
            reap(context);
            continue;
        }
        system::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.valid()) {
            int const error = errno;
            if (is_transient_accept_error(error)) {
                if (error != EAGAIN && error != EINTR) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
                }
                continue;
            }
            return !running.exchange(false, std::memory_order_acq_rel);
        }

        // Hand the connection to a thread of its own. Linux gives accepted
        //    sockets blocking mode whatever the listener's mode is.
        if (!running.load(std::memory_order_acquire)) {
            return true;
        }
        std::expected<void, int> spawned;
        if (context.active_connections->load(std::memory_order_acquire) >= kMaxActiveConnections) {
            auto const io_timeout = context.options->io_timeout;
            spawned = spawn_tracked_worker(*context.workers, context.running, std::move(connection),
                [io_timeout](int busy) { return busy_reply(busy, io_timeout); });
        } else {
            context.active_connections->fetch_add(1, std::memory_order_acq_rel);
            spawned = spawn_tracked_worker(
                *context.workers, context.running, std::move(connection), [clone = context](int handled) {
                    // The count drops however the handler ends, exceptions included.
                    struct Release {
                        std::atomic<std::uint64_t>& count;
                        explicit Release(std::atomic<std::uint64_t>& active)
                            : count(active)
                        {
                        }
                        Release(Release const&) = delete;
                        Release& operator=(Release const&) = delete;
                        Release(Release&&) = delete;
                        Release& operator=(Release&&) = delete;
                        ~Release() { count.fetch_sub(1, std::memory_order_acq_rel); }
                    } const release(*clone.active_connections);
                    return handle_connection(handled, clone);
                });
            if (!spawned) {
                context.active_connections->fetch_sub(1, std::memory_order_acq_rel);
            }
        }
        if (!spawned) {
            running.store(false, std::memory_order_release);
            return false;
        }
        reap(context);
    }
    return true;
}

int handle_connection(int connection, ConnectionContext const& context)
{
    auto const& options = *context.options;
    int const fd = connection;
    // Replies give up after the same time without progress; the reader keeps
    // the request's own deadline.
    set_socket_timeout(fd, SO_SNDTIMEO, options.io_timeout);
    BufferedReader reader(fd, std::chrono::steady_clock::now() + options.io_timeout);

    // The head, line by line, up to the blank line or the end of the stream.
    std::vector<std::string> lines;
    std::string line;
    std::size_t head_bytes = 0;
    while (true) {
        auto const status = reader.read_line(line, options.max_head_bytes - head_bytes);
        if (status == BufferedReader::LineStatus::Error) {
            return reader.error();
        }
        if (status == BufferedReader::LineStatus::TooLong) {
            return write_error(fd, 400, "invalid_request", "request head too large");
        }
        if (status == BufferedReader::LineStatus::EndOfStream) {
            break;
        }
        head_bytes += line.size();
        if (!system::is_valid_utf8(line)) {
            return EILSEQ;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        if (line.empty()) {
            break;
        }
        if (lines.size() == options.max_head_lines) {
            return write_error(fd, 400, "invalid_request", "request head too large");
        }
        lines.push_back(std::move(line));
        line = std::string();
    }

    // The head must name a method and a path.
    auto const head = parse_request_head(lines);
    if (!head) {
        return write_error(fd, 400, "invalid_request", "malformed request");
    }

    // Route on the exact method and path.
    if (head->method == "GET" && head->path == "/mcp/status") {
        return write_response(fd, 200, status_body(context));
    }
    if (head->path != "/mcp/call") {
        return write_error(fd, 404, "not_found", "unknown endpoint");
    }
    if (head->method != "POST") {
        return write_error(fd, 405, "method_not_allowed", "use POST");
    }

    // The token; an unauthorised call uses no rate budget.
    if (!head->bearer_token || !system::secrets_match(context.token, *head->bearer_token)) {
        return write_error(fd, 401, "unauthorized", "invalid bridge token");
    }
    // The rate.
    if (!context.limiter->allow_at(options.now())) {
        return write_error(fd, 429, "rate_limited", "too many bridge calls; slow down");
    }
    // The declared size, before anything of the body is read.
    if (head->content_length > kMaxBodyBytes) {
        return write_error(fd, 413, "invalid_request", "body too large");
    }
    // The body; anything that is not JSON is null.
    std::string body(static_cast<std::size_t>(head->content_length), '\0');
    if (int const error = reader.read_exact(body.data(), body.size()); error != 0) {
        return error;
    }
    // A body nested deeper than page arguments may be is not JSON either: it
    // would be copied and written out recursively on its way to the page.
    auto value = system::json_nests_deeper_than(body) ? nlohmann::json() : nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded()) {
        value = nullptr;
    }
    // The relay writes the reply, or none.
    return relay_call(fd, context, std::move(value));
}

int relay_call(int connection, ConnectionContext const& context, nlohmann::json body)
{
    auto const& running = *context.running;
    // A stopped bridge answers nothing.
    if (!running.load(std::memory_order_acquire)) {
        return 0;
    }

    // Register a reply channel under the next id.
    auto const number = context.next_id->fetch_add(1, std::memory_order_acq_rel);
    std::string const id = "mcpc-" + std::to_string(number);
    auto [sender, receiver] = ReplyChannel::make();
    {
        auto const guard = context.pending->mutex.lock();
        if (guard.poisoned()) {
            return ENOTRECOVERABLE;
        }
        context.pending->senders.insert_or_assign(id, std::move(sender));
    }

    // The event, unless the bridge stopped meanwhile.
    nlohmann::json const payload {
        { "id", id },
        { "method", "call" },
        { "token", context.token },
        { "body", std::move(body) },
    };
    if (!running.load(std::memory_order_acquire)) {
        remove_pending(*context.pending, id);
        return 0;
    }

    // Hand it to the page.
    if (!context.emitter->emit_request(kBridgeRequestEvent, payload)) {
        remove_pending(*context.pending, id);
        return write_error(connection, 503, "desktop_unavailable", "webview bridge is not available");
    }

    // Wait for the answer.
    auto answer = receiver.wait_for(context.options->relay_timeout);
    if (answer) {
        return write_response(connection, answer->http_status, answer->body);
    }
    remove_pending(*context.pending, id);
    if (!running.load(std::memory_order_acquire)) {
        return 0;
    }
    return write_error(connection, 503, "desktop_unavailable", "desktop bridge did not respond");
}

} // namespace orvix::mcp::host
