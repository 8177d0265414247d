#pragma once

// The connection to the display server, which every window needs. Main
// thread, before the application runs.

#include <expected>
#include <string>

namespace orvix::platform {

// Names the program (the X11 window class is the name with a capital
// initial, "orvix" giving "Orvix") and opens the default display, as DISPLAY
// or WAYLAND_DISPLAY name it; the error says that none answers. From here on
// every message of GLib's log goes to standard error.
std::expected<void, std::string> open_display(std::string const& program_name);

} // namespace orvix::platform
