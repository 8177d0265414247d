#pragma once

// The page commands, one entry each: the name, the argument keys in the
// order the command takes them with their types, and the handler. The table
// drives the dispatcher, the argument decoding and the access rules' list of
// operations, so that a new command is one new entry here.
//
// Threads: the table is immutable and safe to read anywhere; the dispatcher
// and the handlers are called on the main thread. A handler answers through
// its responder, at once or later from any thread.

#include "desktop/src/lib/command_arguments.hpp"
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/page_arguments.hpp"
#include "desktop/src/platform/page_call.hpp"

#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace orvix::desktop {

// What a handler knows of its call besides the arguments; valid for the
// duration of the handler call only.
struct CommandContext {
    platform::Application& app;
    std::string_view window_label;
    platform::CallingDocument const& caller;
};

// A command's handler: it gets its arguments as its own record
// (command_arguments.hpp), by value when it keeps parts of it and by const
// reference when it only reads them, and answers through the responder.
template <typename Handler, typename Record>
concept CommandHandler = std::is_invocable_r_v<void, Handler, CommandContext const&, Record, platform::PageResponder>;

struct CommandEntry {
    std::string_view name;
    // The rules its arguments are decoded by, made from its record.
    std::span<platform::ArgumentRule const> arguments;
    // Fills the record from the decoded arguments and calls the handler.
    void (*run)(CommandContext const& context, platform::PageArguments& args, platform::PageResponder responder);
};

// The entry of a command whose arguments are a Record, answered by Handler.
template <typename Record, auto Handler>
    requires CommandHandler<decltype(Handler), Record>
constexpr CommandEntry command(std::string_view name)
{
    return CommandEntry {
        name,
        kArgumentRules<Record>,
        [](CommandContext const& context, platform::PageArguments& args, platform::PageResponder responder) {
            Handler(context, take_record<Record>(args), std::move(responder));
        },
    };
}

std::span<CommandEntry const> command_table();

// The entry with exactly this name (case-sensitive), or nullptr.
CommandEntry const* find_command(std::string_view name);

// The application's command handler: finds the call's command, decodes its
// arguments by key and runs its handler, which answers through the
// responder. False, with the responder untouched, when no entry with a
// handler has the call's name; the platform then answers "not found".
bool dispatch_command(platform::Application& app, platform::PageCall& call, platform::PageResponder& responder);

} // namespace orvix::desktop
