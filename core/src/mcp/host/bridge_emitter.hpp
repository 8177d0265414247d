#pragma once

// How a relayed call reaches the page: the window implementation lives in the
// application; tests supply their own. emit_request is called from connection
// threads, concurrently for different calls, and must neither wait for the
// page nor for the main thread (which may be joining those very threads).

#include <nlohmann/json.hpp>

#include <string_view>

namespace orvix::mcp::host {

class BridgeEmitter {
public:
    BridgeEmitter() = default;
    BridgeEmitter(BridgeEmitter const&) = delete;
    BridgeEmitter& operator=(BridgeEmitter const&) = delete;
    BridgeEmitter(BridgeEmitter&&) = delete;
    BridgeEmitter& operator=(BridgeEmitter&&) = delete;
    virtual ~BridgeEmitter() = default;

    // True when the event was handed to the platform, false when it reported an error.
    virtual bool emit_request(std::string_view event_name, nlohmann::json const& payload) = 0;
};

} // namespace orvix::mcp::host
