#pragma once

// The application's command handler: matches an admitted page call against
// the commands it has and runs the one it names. Called by the platform on
// the main thread, after the access check.

#include "desktop/platform/application.hpp"
#include "desktop/platform/page_call.hpp"

#include <optional>

namespace orvix::desktop {

// The command's reply, or nullopt when no command has the call's name
// (exact, case-sensitive), which the platform reports as not found.
std::optional<platform::PageReply> dispatch_command(platform::Application& app, platform::PageCall const& call);

} // namespace orvix::desktop
