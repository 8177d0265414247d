#pragma once

// The page commands that drive the MCP bridge: start, stop, status and the
// page's answer to a relayed request. Their handlers run on the main thread,
// through the dispatcher, and reach the one McpBridgeState of the
// application; they answer at once.

#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/mcp/host/write_mode.hpp"
#include "desktop/src/lib/command_arguments.hpp"
#include "desktop/src/lib/command_table.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <tuple>

namespace orvix::desktop {

// McpStatus: status ("running" or "stopped"), bind_address, port, running, in this order.
nlohmann::ordered_json to_json(mcp::host::BridgeStatus const& status);

// The start parameters, checked in order: the token's length, the port, the
// write mode; the first that fails gives its text.
struct BridgeStartParameters {
    std::string token;
    std::uint16_t port = 0;
    mcp::host::WriteMode write_mode = mcp::host::kDefaultWriteMode;
};
std::expected<BridgeStartParameters, std::string> check_bridge_start(
    std::string token, std::optional<std::uint16_t> port, std::optional<std::string> write_mode);

// The page's answer body as the bridge writes it: compact JSON, the members
// of every object in ascending order of their names, non-ASCII as UTF-8.
std::string bridge_answer_text(nlohmann::json const& body);

struct BridgeStartArguments {
    std::string token;
    std::optional<std::uint16_t> port;
    std::optional<std::string> write_mode;
    static constexpr std::tuple kFields {
        field("token", &BridgeStartArguments::token),
        field("port", &BridgeStartArguments::port),
        field("writeMode", &BridgeStartArguments::write_mode),
    };
};

struct BridgeRespondArguments {
    std::string id;
    std::uint16_t http_status = 0;
    // JSON null is an answer too.
    nlohmann::json body;
    static constexpr std::tuple kFields {
        field("id", &BridgeRespondArguments::id),
        field("httpStatus", &BridgeRespondArguments::http_status),
        field("body", &BridgeRespondArguments::body),
    };
};

void mcp_status_command(CommandContext const& context, NoArguments args, platform::PageResponder responder);
void mcp_bridge_start_command(
    CommandContext const& context, BridgeStartArguments args, platform::PageResponder responder);
void mcp_bridge_stop_command(CommandContext const& context, NoArguments args, platform::PageResponder responder);
void mcp_bridge_respond_command(
    CommandContext const& context, BridgeRespondArguments const& args, platform::PageResponder responder);

} // namespace orvix::desktop
