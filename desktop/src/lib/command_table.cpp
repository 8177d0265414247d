/*
 * Holds the constant command table and looks commands up by name for the dispatcher and the access
 * rules. dispatch_command finds the entry and decodes the call's arguments against that entry's
 * rules. It then either answers with the decoding error or runs the entry's handler.
 */
#include "desktop/src/lib/command_table.hpp"

#include "desktop/src/lib/bridge_commands.hpp"
#include "desktop/src/lib/commands.hpp"

#include <array>

namespace orvix::desktop {
namespace {

// Each entry pairs a page name with its argument record and handler. command() checks at compile
// time that the handler accepts that record.
constexpr std::array kCommands {
    command<NoArguments, backup_directory_command>("backup_directory"),
    command<NoArguments, backup_list_command>("backup_list"),
    command<BackupReadArguments, backup_read_command>("backup_read"),
    command<BackupWriteArguments, backup_write_command>("backup_write"),
    command<NoArguments, desktop_info_command>("desktop_info"),
    command<NoArguments, mcp_status_command>("mcp_status"),
    command<BridgeStartArguments, mcp_bridge_start_command>("mcp_bridge_start"),
    command<NoArguments, mcp_bridge_stop_command>("mcp_bridge_stop"),
    command<BridgeRespondArguments, mcp_bridge_respond_command>("mcp_bridge_respond"),
};

} // namespace

std::span<CommandEntry const> command_table() { return kCommands; }

CommandEntry const* find_command(std::string_view name)
{
    // A linear scan over the table; the entry whose name matches exactly is returned.
    for (auto const& command : kCommands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

bool dispatch_command(platform::Application& app, platform::PageCall& call, platform::PageResponder& responder)
{
    auto const* command = find_command(call.command);
    if (command == nullptr) {
        return false;
    }
    // The call's arguments are moved into the decoder, so call.args is not read again after this.
    auto args = platform::decode_arguments(
        command->name, std::move(call.args), command->arguments, call.payload, call.long_strings);
    if (!args) {
        // A decoding failure is answered here and still counts as handled (true), so the platform
        // does not also answer not found.
        responder.respond(std::unexpected(std::move(args.error())));
        return true;
    }
    command->run(CommandContext { app, call.window_label, call.caller }, *args, std::move(responder));
    return true;
}

} // namespace orvix::desktop
