#include "core/src/mcp/host/bridge_server.hpp"

#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/mcp/host/http_response.hpp"
#include "core/src/mcp/host/local_request.hpp"
#include "core/src/mcp/host/request_head.hpp"
#include "core/src/mcp/host/waiting_room.hpp"
#include "core/src/system/json_depth.hpp"
#include "core/src/system/secret_compare.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <expected>
#include <fcntl.h>
#include <poll.h>
#include <span>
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
// A flood of connections cannot keep the listener from the heads waiting.
constexpr int kAcceptsPerRound = 64;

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

// Reads the rest of a body whose start came with the head, straight from the
// socket; all of it must arrive before the deadline, so that a client that
// sends a byte now and then cannot hold a connection slot beyond it.
// 0, or an errno.
int read_body(int fd, std::string& body, std::size_t filled, std::chrono::steady_clock::time_point deadline)
{
    while (filled < body.size()) {
        auto const left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return ETIMEDOUT;
        }
        set_socket_timeout(fd, SO_RCVTIMEO, std::chrono::ceil<std::chrono::microseconds>(left));
        auto const count = ::recv(fd, body.data() + filled, body.size() - filled, 0);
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
        { "writeMode", write_mode_name(context.write_mode) },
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

// Hands a connection whose head has ended to a thread of its own, which takes
// one of the slots of the requests being served; with every slot taken, the
// client gets the busy reply at once. The reply is short and the connection
// fresh, so it fits the socket's buffer without waiting. False when no
// thread could be started, which ends the listener.
bool hand_over(system::UniqueFd connection, RequestHeadReader head, ConnectionContext const& context)
{
    auto const& running = *context.running;
    if (context.active_connections->load(std::memory_order_acquire) >= kMaxActiveConnections) {
        if (write_error(connection.get(), 503, "busy", "too many concurrent bridge connections") != 0
            && running.load(std::memory_order_acquire)) {
            context.worker_failed->store(true, std::memory_order_release);
        }
        return true;
    }
    // The thread reads the body and writes with blocking calls and time-outs.
    int const flags = ::fcntl(connection.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(connection.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    context.active_connections->fetch_add(1, std::memory_order_acq_rel);
    auto received = std::make_shared<RequestHeadReader const>(std::move(head));
    auto const spawned = spawn_tracked_worker(
        *context.workers, context.running, std::move(connection), [clone = context, received](int handled) {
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
            return serve_request(handled, *received, clone);
        });
    if (!spawned) {
        context.active_connections->fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

enum class AcceptEnd {
    // The bridge was stopped: an orderly end.
    Stopped,
    Failed,
};

// Accepts the connections that are waiting, up to a round's worth, into the
// waiting room.
std::expected<void, AcceptEnd> accept_waiting(int listener, WaitingRoom& waiting, std::atomic<bool>& running)
{
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        system::UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection.valid()) {
            int const error = errno;
            if (!is_transient_accept_error(error)) {
                return std::unexpected(
                    running.exchange(false, std::memory_order_acq_rel) ? AcceptEnd::Failed : AcceptEnd::Stopped);
            }
            if (error != EAGAIN && error != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMs));
            }
            return {};
        }
        if (!running.load(std::memory_order_acquire)) {
            return std::unexpected(AcceptEnd::Stopped);
        }
        waiting.admit(std::move(connection));
    }
    return {};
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
    WaitingRoom waiting(
        *context.options,
        [&context](system::UniqueFd connection, RequestHeadReader head) {
            return hand_over(std::move(connection), std::move(head), context);
        },
        [&context] {
            // As for a connection thread, an I/O error or a missed deadline
            // while the bridge runs counts as a failed connection.
            if (context.running->load(std::memory_order_acquire)) {
                context.worker_failed->store(true, std::memory_order_release);
            }
        });
    std::vector<pollfd> watched;
    while (running.load(std::memory_order_acquire)) {
        // Wait for a connection, or for bytes of a waiting head, but never
        // past the next head's deadline nor longer than one poll interval,
        // so that a stop is noticed in time.
        watched.assign(1, pollfd { listener.get(), POLLIN, 0 });
        waiting.watch(watched);
        int const ready = ::poll(watched.data(), watched.size(), waiting.poll_timeout(kAcceptPollMs));
        if (ready < 0 && errno != EINTR) {
            running.store(false, std::memory_order_release);
            return false;
        }
        // Finished connection threads are reaped after an idle interval or
        // after the waiting heads were served, never while a client waits
        // to be accepted.
        if (ready <= 0) {
            waiting.close_overdue();
            reap(context);
            continue;
        }
        // The waiting heads first: accepting may push out the oldest of them.
        if (!waiting.read_ready(std::span(watched).subspan(1))) {
            running.store(false, std::memory_order_release);
            return false;
        }
        if ((watched.front().revents & POLLIN) != 0) {
            if (auto const accepted = accept_waiting(listener.get(), waiting, running); !accepted) {
                return accepted.error() == AcceptEnd::Stopped;
            }
        }
        waiting.close_overdue();
        reap(context);
    }
    return true;
}

int serve_request(int connection, RequestHeadReader const& received, ConnectionContext const& context)
{
    auto const& options = *context.options;
    int const fd = connection;
    // Replies give up after the same time without progress, and the body is
    // due that long after the head.
    set_socket_timeout(fd, SO_SNDTIMEO, options.io_timeout);
    auto const body_deadline = std::chrono::steady_clock::now() + options.io_timeout;

    // The head must be within its bounds, and name a method and a path.
    if (received.progress() == RequestHeadReader::Progress::NotUtf8) {
        return EILSEQ;
    }
    if (received.progress() != RequestHeadReader::Progress::Complete) {
        return write_error(fd, 400, "invalid_request", "request head too large");
    }
    auto const head = parse_request_head(received.lines());
    if (!head) {
        return write_error(fd, 400, "invalid_request", "malformed request");
    }

    // Only a program on this machine is answered, never a web page that
    // reached the loopback address under a host name of its own.
    switch (check_local_request(*head, context.port)) {
    case LocalRequest::Allowed:
        break;
    case LocalRequest::ForeignOrigin:
        return write_error(fd, 403, "forbidden", "origin not allowed");
    case LocalRequest::ForeignHost:
        return write_error(fd, 403, "forbidden", "host not allowed");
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
    // The body: what came with the head first, then the socket. Anything
    // that is not JSON is null.
    std::string body(static_cast<std::size_t>(head->content_length), '\0');
    auto const early = received.rest().substr(0, body.size());
    std::ranges::copy(early, body.begin());
    if (int const error = read_body(fd, body, early.size(), body_deadline); error != 0) {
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
