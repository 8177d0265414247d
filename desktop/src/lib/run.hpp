#pragma once

// The shell's start-up: resolves the target, assembles the application and
// runs its event loop. Called once, on the main thread, by main.

#include "desktop/platform/application.hpp"

#include <string_view>

namespace orvix::desktop {

// The platform's options built from the compiled-in configuration; for a
// development target, dev_origin is its origin (else empty).
platform::ApplicationOptions application_options(std::string_view dev_origin);

// Gives the process's exit status: 0 when the event loop ended, 2 for a bad
// command line or environment, 101 when the application could not run.
int run();

} // namespace orvix::desktop
