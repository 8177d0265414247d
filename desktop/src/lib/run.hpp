#pragma once

// The shell's start-up: resolves the target, assembles the application and
// runs its event loop. Called once, on the main thread, by main.

#include "core/src/navigation/shell_target.hpp"
#include "desktop/platform/application.hpp"

namespace orvix::desktop {

// The platform's options built from the compiled-in configuration and the
// start target, whose policy the windows' web processes apply.
platform::ApplicationOptions application_options(navigation::ShellTarget const& target);

// Registers the application-wide states the commands use: the shell's
// state with the start target, the MCP bridge's, the backup worker.
void manage_shell_states(platform::Application& app, navigation::ShellTarget target);

// After the event loop: stops the MCP bridge, which releases its port,
// closes the connections of waiting clients and joins its threads. The
// backup worker finishes the work already asked for when the application ends.
void stop_shell_work(platform::Application& app);

// Gives the process's exit status: 0 when the event loop ended, 2 for a bad
// command line or environment, 101 when the application could not run.
int run();

} // namespace orvix::desktop
