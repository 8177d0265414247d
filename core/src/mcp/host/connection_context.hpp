#pragma once

// Everything a bridge thread needs, given to the listener and copied for each
// connection. Copies share every counted piece and copy the strings, so each
// thread owns its context and the pieces live as long as their last holder.

#include "core/src/mcp/host/bridge_emitter.hpp"
#include "core/src/mcp/host/bridge_options.hpp"
#include "core/src/mcp/host/bridge_worker.hpp"
#include "core/src/mcp/host/poisonable_mutex.hpp"
#include "core/src/mcp/host/rate_limiter.hpp"
#include "core/src/mcp/host/reply_channel.hpp"
#include "core/src/mcp/host/write_mode.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace orvix::mcp::host {

// The pending-response registry: request id to the sender of the connection waiting for it.
struct PendingRegistry {
    PoisonableMutex mutex;
    std::unordered_map<std::string, ReplyChannel::Sender> senders;
};

struct ConnectionContext {
    std::shared_ptr<BridgeEmitter> emitter;
    std::shared_ptr<std::atomic<std::uint64_t>> next_id;
    std::string token;
    WriteMode write_mode = kDefaultWriteMode;
    std::shared_ptr<PendingRegistry> pending;
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<std::atomic<std::uint64_t>> active_connections;
    std::shared_ptr<RateLimiter> limiter;
    std::shared_ptr<WorkerList> workers;
    std::shared_ptr<std::atomic<bool>> worker_failed;
    std::uint16_t port = 0;
    // Shared, read-only after start.
    std::shared_ptr<BridgeOptions const> options;
};

} // namespace orvix::mcp::host
