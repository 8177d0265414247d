#include "desktop/src/lib/command_table.hpp"

#include "desktop/src/lib/commands.hpp"

#include <array>

namespace orvix::desktop {
namespace {

using platform::ArgumentSpec;
using platform::ArgumentType;
using platform::Presence;

constexpr std::array kBackupReadArguments {
    ArgumentSpec { "name", ArgumentType::String },
};
constexpr std::array kBackupWriteArguments {
    ArgumentSpec { "name", ArgumentType::String },
    ArgumentSpec { "contents", ArgumentType::String },
};
constexpr std::array kBridgeStartArguments {
    ArgumentSpec { "token", ArgumentType::String },
    ArgumentSpec { "port", ArgumentType::Port, Presence::Optional },
    ArgumentSpec { "writeMode", ArgumentType::String, Presence::Optional },
};
constexpr std::array kBridgeRespondArguments {
    ArgumentSpec { "id", ArgumentType::String },
    ArgumentSpec { "httpStatus", ArgumentType::Port },
    // JSON null is an answer too.
    ArgumentSpec { "body", ArgumentType::Json },
};

constexpr std::array kCommands {
    CommandSpec { "backup_directory", {} },
    CommandSpec { "backup_list", {} },
    CommandSpec { "backup_read", kBackupReadArguments },
    CommandSpec { "backup_write", kBackupWriteArguments },
    CommandSpec { "desktop_info", {}, desktop_info_command },
    CommandSpec { "mcp_status", {} },
    CommandSpec { "mcp_bridge_start", kBridgeStartArguments },
    CommandSpec { "mcp_bridge_stop", {} },
    CommandSpec { "mcp_bridge_respond", kBridgeRespondArguments },
};

} // namespace

std::span<CommandSpec const> command_table() { return kCommands; }

CommandSpec const* find_command(std::string_view name)
{
    for (auto const& command : kCommands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

bool dispatch_command(platform::Application& app, platform::PageCall const& call, platform::PageResponder& responder)
{
    auto const* command = find_command(call.command);
    if (command == nullptr || command->handler == nullptr) {
        return false;
    }
    auto args = platform::decode_arguments(command->name, call.args, command->arguments);
    if (!args) {
        responder.respond(std::unexpected(std::move(args.error())));
        return true;
    }
    command->handler(CommandContext { app, call.window_label, call.caller }, *args, std::move(responder));
    return true;
}

} // namespace orvix::desktop
