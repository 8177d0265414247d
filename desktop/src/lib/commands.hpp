#pragma once

// The functions behind the page-callable commands, and their handlers for
// the command table. Each runs on the main thread, through the dispatcher,
// and keeps no state of its own.

#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/shell_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace orvix::desktop {

// What the page is running in: the reply of desktop_info.
struct DesktopInfo {
    std::uint32_t contract = 0;
    std::string version;
    std::string os;
    std::string channel;
    std::string origin;
    std::string mcp_bridge_protocol;
    std::uint16_t mcp_default_port = 0;
};

// The members in their declared order.
nlohmann::ordered_json to_json(DesktopInfo const& info);

DesktopInfo desktop_info(ShellState const& state);

// desktop_info: answers at once; never fails.
void desktop_info_command(
    CommandContext const& context, platform::PageArguments const& args, platform::PageResponder responder);

} // namespace orvix::desktop
