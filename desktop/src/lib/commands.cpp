#include "desktop/src/lib/commands.hpp"

#include "core/src/build_config.hpp"
#include "core/src/mcp/host/bridge_status.hpp"
#include "core/src/navigation/channel.hpp"

namespace orvix::desktop {

nlohmann::ordered_json to_json(DesktopInfo const& info)
{
    nlohmann::ordered_json json;
    json["contract"] = info.contract;
    json["version"] = info.version;
    json["os"] = info.os;
    json["channel"] = info.channel;
    json["origin"] = info.origin;
    json["mcp_bridge_protocol"] = info.mcp_bridge_protocol;
    json["mcp_default_port"] = info.mcp_default_port;
    return json;
}

DesktopInfo desktop_info(ShellState const& state)
{
    return DesktopInfo {
        .contract = 1,
        .version = std::string(build::kVersion),
        .os = std::string(build::kOsName),
        .channel = std::string(navigation::lower_case_name(state.target.channel)),
        .origin = state.target.display_origin(),
        .mcp_bridge_protocol = std::string(mcp::host::kBridgeProtocol),
        .mcp_default_port = mcp::host::kDefaultBridgePort,
    };
}

void desktop_info_command(
    CommandContext const& context, platform::PageArguments const& /*args*/, platform::PageResponder responder)
{
    responder.respond(to_json(desktop_info(context.app.state<ShellState>())));
}

} // namespace orvix::desktop
