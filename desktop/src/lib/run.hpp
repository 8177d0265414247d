#pragma once

// The shell's start-up: resolves the target, assembles the application and
// runs its event loop. Called once, on the main thread, by main.

#include "core/src/navigation/shell_target.hpp"
#include "desktop/src/platform/application.hpp"

#include <expected>
#include <span>
#include <string>

namespace orvix::desktop {

// The platform's options built from the compiled-in configuration, the
// start target, whose policy the windows' web processes apply, and the
// process arguments, whose deep links the launch hands on.
platform::ApplicationOptions application_options(
    navigation::ShellTarget const& target, std::span<std::string const> arguments = {});

// Registers the application-wide states the commands use: the shell's
// state with the start target, the MCP bridge's, the backup worker.
void manage_shell_states(platform::Application& app, navigation::ShellTarget target);

// The setup hook: opens the first window, "main", on the page of the first
// launch link that maps (through the loader), else on the start target, and
// takes the links of later launches from then on.
std::expected<void, std::string> set_up_shell(platform::Application& app);

// After the event loop: stops the MCP bridge, which releases its port,
// closes the connections of waiting clients and joins its threads. The
// backup worker finishes the work already asked for when the application ends.
void stop_shell_work(platform::Application& app);

// Gives the process's exit status: 0 when the event loop ended, 2 for a bad
// command line or environment, 101 when the application could not run.
int run();

} // namespace orvix::desktop
