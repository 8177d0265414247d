#include "core/src/mcp/host/mcp_bridge_state.hpp"

#include "core/src/mcp/host/bridge_server.hpp"
#include "core/src/system/ascii.hpp"
#include "core/src/system/os_error.hpp"
#include "core/src/system/unique_fd.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <vector>

namespace orvix::mcp::host {
namespace {

using system::os_error_text;
using system::UniqueFd;

constexpr int kListenBacklog = 128;

// Empties the registry: every waiting connection wakes at once with no answer.
void clear_pending(PendingRegistry& registry)
{
    auto const guard = registry.mutex.lock();
    registry.senders.clear();
}

} // namespace

bool is_loopback_host(std::string_view host)
{
    auto const lower = system::ascii_lowercase(system::trim_ascii_whitespace(host));
    return lower == "127.0.0.1" || lower == "localhost" || lower == "::1";
}

McpBridgeState::McpBridgeState(BridgeOptions options)
    : m_options(std::make_shared<BridgeOptions const>(std::move(options)))
{
}

std::expected<BridgeStatus, std::string> McpBridgeState::start(
    std::shared_ptr<BridgeEmitter> emitter, std::uint16_t port, std::string token, WriteMode write_mode)
{
    // Only ever the loopback address.
    if (!is_loopback_host(kBridgeHost)) {
        return std::unexpected("refusing to bind non-loopback host " + std::string(kBridgeHost));
    }

    // One bridge at a time.
    auto const guard = m_runtime_mutex.lock();
    if (guard.poisoned()) {
        return std::unexpected("bridge lock poisoned");
    }
    if (m_runtime) {
        return std::unexpected("bridge is already running");
    }

    // Bind. SO_REUSEADDR lets a start right after a stop take the same port
    //    while the old connections linger in TIME_WAIT.
    auto const bind_error = [port](int error) {
        return std::unexpected(
            "failed to bind " + std::string(kBridgeHost) + ':' + std::to_string(port) + ": " + os_error_text(error));
    };
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.valid()) {
        return bind_error(errno);
    }
    int const enable = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &enable, sizeof enable);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the sockets API takes a generic address.
    if (::bind(listener.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0
        || ::listen(listener.get(), kListenBacklog) != 0) {
        return bind_error(errno);
    }

    // The port actually bound.
    sockaddr_in bound {};
    socklen_t bound_length = sizeof bound;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): as above.
    if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    auto const bound_port = ntohs(bound.sin_port);

    // The listener polls; it never blocks in accept.
    int const flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(os_error_text(errno));
    }

    // The shared pieces, and the listener thread that owns the socket.
    ConnectionContext context {
        std::move(emitter),
        m_next_id,
        std::move(token),
        write_mode,
        std::make_shared<PendingRegistry>(),
        std::make_shared<std::atomic<bool>>(true),
        std::make_shared<std::atomic<std::uint64_t>>(0),
        std::make_shared<RateLimiter>(m_options->rate_limit, m_options->rate_window),
        std::make_shared<WorkerList>(),
        std::make_shared<std::atomic<bool>>(false),
        bound_port,
        m_options,
    };
    BridgeRuntime runtime { context.running, context.pending, context.workers, context.worker_failed, std::nullopt,
        bound_port };
    try {
        auto owned_listener = std::make_shared<UniqueFd>(std::move(listener));
        runtime.listener.emplace([owned_listener, context = std::move(context)] {
            return accept_loop(std::move(*owned_listener), context);
        });
    } catch (std::system_error const& error) {
        return std::unexpected("failed to start the bridge listener: " + os_error_text(error.code().value()));
    }

    // Running.
    m_runtime = std::move(runtime);
    return BridgeStatus { std::string(kBridgeHost), bound_port, true };
}

std::expected<BridgeStatus, std::string> McpBridgeState::stop()
{
    auto const guard = m_runtime_mutex.lock();
    // A poisoned lock leaves everything as it was.
    if (guard.poisoned()) {
        return std::unexpected("bridge lock poisoned");
    }

    // From here on the state is idle, whatever happens.
    if (!m_runtime) {
        return idle_bridge_status();
    }
    auto runtime = std::move(*m_runtime);
    m_runtime.reset();

    // Stop, wake every waiting call and every blocked read or write.
    runtime.running->store(false, std::memory_order_release);
    bool worker_failed = runtime.worker_failed->load(std::memory_order_acquire);
    clear_pending(*runtime.pending);
    cancel_workers(*runtime.workers);

    // The listener notices within one poll interval.
    bool const listener_failed = runtime.listener && runtime.listener->join_failed();

    // Connections accepted or registered meanwhile.
    clear_pending(*runtime.pending);
    cancel_workers(*runtime.workers);

    // Join every connection thread.
    std::vector<BridgeWorker> workers;
    {
        auto const list_guard = runtime.workers->mutex.lock();
        workers.swap(runtime.workers->workers);
    }
    for (auto& worker : workers) {
        worker_failed = worker_join_failed(worker) || worker_failed;
    }

    // A connection thread that failed on its own before the stop counts as well.
    worker_failed = runtime.worker_failed->load(std::memory_order_acquire) || worker_failed;
    if (listener_failed) {
        return std::unexpected("bridge listener failed while stopping");
    }
    if (worker_failed) {
        return std::unexpected("bridge worker failed while stopping");
    }
    return idle_bridge_status();
}

BridgeStatus McpBridgeState::status()
{
    auto const guard = m_runtime_mutex.lock();
    if (guard.poisoned() || !m_runtime) {
        return idle_bridge_status();
    }
    return BridgeStatus { std::string(kBridgeHost), m_runtime->port,
        m_runtime->running->load(std::memory_order_acquire) };
}

bool McpBridgeState::resolve(std::string_view id, std::uint16_t http_status, std::string body)
{
    // The registry, without holding the runtime lock while using it.
    std::shared_ptr<PendingRegistry> registry;
    {
        auto const guard = m_runtime_mutex.lock();
        if (guard.poisoned() || !m_runtime) {
            return false;
        }
        registry = m_runtime->pending;
    }

    // Take the waiting connection's sender out.
    std::optional<ReplyChannel::Sender> sender;
    {
        auto const guard = registry->mutex.lock();
        if (guard.poisoned()) {
            return false;
        }
        auto const entry = registry->senders.find(std::string(id));
        if (entry == registry->senders.end()) {
            return false;
        }
        sender.emplace(std::move(entry->second));
        registry->senders.erase(entry);
    }

    // Deliver.
    return sender->deliver(PendingResponse { std::move(body), http_status });
}

} // namespace orvix::mcp::host
