#pragma once

// The shell's start-up: resolves the target, assembles the application and
// runs its event loop. Called once, on the main thread, by main.

namespace orvix::desktop {

// Gives the process's exit status: 0 when the event loop ended, 2 for a bad
// command line or environment, 101 when the application could not run.
int run();

} // namespace orvix::desktop
