#include "desktop/src/lib/command_table.hpp"

#include "desktop/src/lib/bridge_commands.hpp"
#include "desktop/src/lib/commands.hpp"

#include <array>

namespace orvix::desktop {
namespace {

using platform::ArgumentRule;
using platform::ArgumentType;
using platform::Presence;

constexpr std::array kBackupReadArguments {
    ArgumentRule { "name", ArgumentType::String },
};
constexpr std::array kBackupWriteArguments {
    ArgumentRule { "name", ArgumentType::String },
    ArgumentRule { "contents", ArgumentType::String },
};
constexpr std::array kBridgeStartArguments {
    ArgumentRule { "token", ArgumentType::String },
    ArgumentRule { "port", ArgumentType::Port, Presence::Optional },
    ArgumentRule { "writeMode", ArgumentType::String, Presence::Optional },
};
constexpr std::array kBridgeRespondArguments {
    ArgumentRule { "id", ArgumentType::String },
    ArgumentRule { "httpStatus", ArgumentType::Port },
    // JSON null is an answer too.
    ArgumentRule { "body", ArgumentType::Json },
};

constexpr std::array kCommands {
    CommandEntry { "backup_directory", {}, backup_directory_command },
    CommandEntry { "backup_list", {}, backup_list_command },
    CommandEntry { "backup_read", kBackupReadArguments, backup_read_command },
    CommandEntry { "backup_write", kBackupWriteArguments, backup_write_command },
    CommandEntry { "desktop_info", {}, desktop_info_command },
    CommandEntry { "mcp_status", {}, mcp_status_command },
    CommandEntry { "mcp_bridge_start", kBridgeStartArguments, mcp_bridge_start_command },
    CommandEntry { "mcp_bridge_stop", {}, mcp_bridge_stop_command },
    CommandEntry { "mcp_bridge_respond", kBridgeRespondArguments, mcp_bridge_respond_command },
};

} // namespace

std::span<CommandEntry const> command_table() { return kCommands; }

CommandEntry const* find_command(std::string_view name)
{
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
    auto args = platform::decode_arguments(
        command->name, std::move(call.args), command->arguments, call.payload, call.beside);
    if (!args) {
        responder.respond(std::unexpected(std::move(args.error())));
        return true;
    }
    command->handler(CommandContext { app, call.window_label, call.caller }, *args, std::move(responder));
    return true;
}

} // namespace orvix::desktop
