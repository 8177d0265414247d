#pragma once

// The bridge's application-wide state: idle, or a started bridge with its
// listener and connection threads. start, stop, status and resolve are called
// by page commands on the main thread; the bridge's own threads never touch
// this object, only the counted pieces it shares with them. stop joins every
// bridge thread before it returns. The object must outlive no one: destroying
// it with a bridge running detaches the threads, which then end with the process.

#include "core/src/mcp/host/bridge_emitter.hpp"
#include "core/src/mcp/host/bridge_options.hpp"
#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/mcp/host/connection_context.hpp"
#include "core/src/mcp/host/poisonable_mutex.hpp"
#include "core/src/mcp/host/tracked_thread.hpp"
#include "core/src/mcp/host/write_mode.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::mcp::host {

// What a started bridge holds, from start until stop.
struct BridgeRuntime {
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<PendingRegistry> pending;
    std::shared_ptr<WorkerList> workers;
    std::shared_ptr<std::atomic<bool>> worker_failed;
    // Present once the listener thread has started.
    std::optional<TrackedThread> listener;
    std::uint16_t port = 0;
};

class McpBridgeState {
public:
    explicit McpBridgeState(BridgeOptions options = {});

    // Binds 127.0.0.1:port (0 picks a free port) and starts the listener.
    // The caller has validated the token and the port.
    std::expected<BridgeStatus, std::string> start(
        std::shared_ptr<BridgeEmitter> emitter, std::uint16_t port, std::string token, WriteMode write_mode);

    // Stops the bridge and joins all its threads; the bridge is idle afterwards, error or not.
    std::expected<BridgeStatus, std::string> stop();

    BridgeStatus status();

    // Hands the page's answer to the connection waiting for id; true when it got there.
    bool resolve(std::string_view id, std::uint16_t http_status, std::string body);

private:
    PoisonableMutex m_runtime_mutex;
    std::optional<BridgeRuntime> m_runtime;
    std::shared_ptr<std::atomic<std::uint64_t>> m_next_id = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<BridgeOptions const> m_options;
};

// True for "127.0.0.1", "localhost" and "::1", after trimming white space and lower-casing ASCII.
bool is_loopback_host(std::string_view host);

} // namespace orvix::mcp::host
