#pragma once

// Opening shell windows and sending them back to the loader. Callable from
// any thread; the platform carries the window work to the main thread.

#include "core/src/url/url.hpp"
#include "desktop/src/platform/application.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::desktop {

// The label of the first window of a process, the one deep links go to.
inline constexpr std::string_view kMainWindow = "main";

// The labels of shell windows: kMainWindow for the first of a process, then
// kMainWindow, the separator and the window's number: main-1, main-2, ...
// The access rules grant the windows of exactly this form.
inline constexpr char kWindowNumberSeparator = '-';

// The label of the window with this number.
std::string window_label(std::uint32_t number);

// Opens a shell window on the loader page, going on to url (or the start
// target). Gives the window's label, or the platform's error.
std::expected<std::string, std::string> open_window(platform::Application& app, std::optional<url::Url> const& url);

// Opens a shell window as open_window does, on a new thread of its own, and
// returns at once: for the main thread's signal handlers (the menu's New
// Window, a page's request for a new window), which must not wait for the
// window. The window's error is dropped. When no thread can be started, the
// process stops with "failed to spawn thread".
void open_window_on_own_thread(platform::Application& app, std::optional<url::Url> url);

// Sends the window back to the loader page, which takes it to its target again.
void go_to_loader(platform::Application& app, std::string const& label);

} // namespace orvix::desktop
