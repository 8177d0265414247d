/*
 * Implements the MCP bridge page commands on top of the application's McpBridgeState: status,
 * start, stop, and relaying the page's answer to a request. Start arguments pass through
 * check_bridge_start before the bridge state is touched. Results from the bridge state become page
 * replies through status_reply and to_json. Each handler calls its responder once before it
 * returns.
 */
#include "desktop/src/lib/bridge_commands.hpp"

#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "desktop/src/lib/window_emitter.hpp"

#include <array>
#include <memory>

namespace orvix::desktop {
namespace {

// Token length bounds in bytes, both inclusive: 16 and 256 pass, while 15 and 257 are refused.
constexpr std::size_t kMinTokenBytes = 16;
constexpr std::size_t kMaxTokenBytes = 256;
// Ports below this are refused, so an explicit 0 or 80 fails while 1024 passes.
constexpr std::uint16_t kMinBridgePort = 1024;

// A bridge failure's text becomes the reply's error, and a status becomes its JSON object.
platform::PageReply status_reply(std::expected<mcp::host::BridgeStatus, std::string> const& status)
{
    if (!status) {
        return std::unexpected(status.error());
    }
    return to_json(*status);
}

} // namespace

nlohmann::ordered_json to_json(mcp::host::BridgeStatus const& status)
{
    nlohmann::ordered_json json;
    json["status"] = status.running ? "running" : "stopped";
    json["bind_address"] = status.bind_address;
    json["port"] = status.port;
    json["running"] = status.running;
    return json;
}

std::expected<BridgeStartParameters, std::string> check_bridge_start(
    std::string token, std::optional<std::uint16_t> port, std::optional<std::string> write_mode)
{
    if (token.size() < kMinTokenBytes || token.size() > kMaxTokenBytes) {
        return std::unexpected("invalid MCP bridge token");
    }
    // An absent port takes the default before the range check, so the default goes through the
    // same check.
    auto const chosen_port = port.value_or(mcp::host::kDefaultBridgePort);
    if (chosen_port < kMinBridgePort) {
        return std::unexpected("invalid MCP bridge port");
    }
    // An absent write mode takes the default. A given one must parse, or the whole start is
    // refused with the mode's text.
    auto const mode = write_mode ? mcp::host::parse_write_mode(*write_mode) : mcp::host::kDefaultWriteMode;
    if (!mode) {
        return std::unexpected("invalid MCP write mode");
    }
    return BridgeStartParameters { std::move(token), chosen_port, *mode };
}

std::string bridge_answer_text(nlohmann::json const& body)
{
    // nlohmann::json keeps object members in a std::map: ascending byte order
    // of the names, which for UTF-8 is the order of their code points.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void mcp_status_command(CommandContext const& context, NoArguments /*args*/, platform::PageResponder responder)
{
    responder.respond(to_json(context.app.state<mcp::host::McpBridgeState>().status()));
}

void mcp_bridge_start_command(
    CommandContext const& context, BridgeStartArguments args, platform::PageResponder responder)
{
    auto parameters = check_bridge_start(std::move(args.token), args.port, std::move(args.write_mode));
    if (!parameters) {
        responder.respond(std::unexpected(std::move(parameters.error())));
        return;
    }
    // The emitter is bound to the window that issued the start. Its label is copied into an owned
    // string because the context's view is valid only during this handler call.
    auto emitter = std::make_shared<WindowEmitter>(context.app, std::string(context.window_label));
    responder.respond(status_reply(context.app.state<mcp::host::McpBridgeState>().start(
        std::move(emitter), parameters->port, std::move(parameters->token), parameters->write_mode)));
}

void mcp_bridge_stop_command(CommandContext const& context, NoArguments /*args*/, platform::PageResponder responder)
{
    responder.respond(status_reply(context.app.state<mcp::host::McpBridgeState>().stop()));
}

void mcp_bridge_respond_command(
    CommandContext const& context, BridgeRespondArguments const& args, platform::PageResponder responder)
{
    // The answer body is serialized first with bridge_answer_text. The page then receives
    // resolve's boolean result as JSON true or false.
    bool const delivered = context.app.state<mcp::host::McpBridgeState>().resolve(
        args.id, args.http_status, bridge_answer_text(args.body));
    responder.respond(nlohmann::ordered_json(delivered));
}

} // namespace orvix::desktop
