/*
 * Answers desktop_info from the application's ShellState. Any other command name gives nullopt,
 * which the caller reports as not found.
 */
#include "desktop/src/lib/command_dispatch.hpp"

#include "desktop/src/lib/commands.hpp"
#include "desktop/src/lib/shell_state.hpp"

namespace orvix::desktop {

std::optional<platform::PageReply> dispatch_command(platform::Application& app, platform::PageCall const& call)
{
    if (call.command == "desktop_info") {
        return to_json(desktop_info(app.state<ShellState>()));
    }
    return std::nullopt;
}

} // namespace orvix::desktop
