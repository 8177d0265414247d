#pragma once

// The user agent of every shell window's webview: an ordinary desktop
// browser's string for the platform, followed by the shell's own token.
// Pure; safe on any thread.

#include <string>
#include <string_view>

namespace orvix {

// os is "macos", "windows" or "linux"; any other text counts as "linux".
std::string user_agent(std::string_view version, std::string_view os);

} // namespace orvix
