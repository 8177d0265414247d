#pragma once

// Opening shell windows and sending them back to the loader. Callable from
// any thread; the platform carries the window work to the main thread.

#include "core/src/url/url.hpp"
#include "desktop/platform/application.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::desktop {

// The label of the first window of a process, the one deep links go to.
inline constexpr std::string_view kMainWindow = "main";

// kMainWindow for the first window of a process, then main-1, main-2, ...
std::string window_label(std::uint32_t number);

// Opens a shell window on the loader page, going on to url (or the start
// target). Gives the window's label, or the platform's error.
std::expected<std::string, std::string> open_window(platform::Application& app, std::optional<url::Url> const& url);

// Sends the window back to the loader page, which takes it to its target again.
void go_to_loader(platform::Application& app, std::string const& label);

} // namespace orvix::desktop
