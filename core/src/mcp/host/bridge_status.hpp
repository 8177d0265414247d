#pragma once

// What start, stop and status report about the bridge. A plain record.

#include <cstdint>
#include <string>

namespace orvix::mcp::host {

inline constexpr std::string_view kBridgeHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultBridgePort = 8788;
inline constexpr std::string_view kBridgeProtocol = "rozevor-desktop-bridge/1";
inline constexpr std::string_view kBridgeRequestEvent = "mcp://bridge-request";

struct BridgeStatus {
    std::string bind_address;
    std::uint16_t port = 0;
    bool running = false;

    bool operator==(BridgeStatus const&) const = default;
};

inline BridgeStatus idle_bridge_status()
{
    return BridgeStatus { std::string(kBridgeHost), kDefaultBridgePort, false };
}

} // namespace orvix::mcp::host
