#pragma once

// The connection to the display server, which every window needs. Main
// thread, before the application runs.

#include <expected>
#include <string>

namespace orvix::platform {

// Opens the default display, as DISPLAY or WAYLAND_DISPLAY name it; the
// error says that none answers.
std::expected<void, std::string> open_display();

} // namespace orvix::platform
