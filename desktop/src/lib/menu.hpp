#pragma once

// The application menu: its tree, built once at start-up, and what its own
// items do. handle_event runs on the main thread, where the platform calls
// it; the zoom arithmetic is pure.

#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/application_menu.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvix::desktop::menu {

// The menu tree: Orvix (About, Quit), File (New Window, Close Window), Edit,
// View (Reload, Reconnect, the zoom steps, Full Screen), Window.
platform::MenuBar build();

// The action of the own item id on the focused shell window, else "main",
// else nothing; New Window opens a window on the start target.
void handle_event(platform::Application& app, std::string const& id);

// A window's zoom factor after the step id from its stored factor (none
// when it was never zoomed), clamped to 0.5..3.0; nothing for another id.
std::optional<double> zoom_after(std::string_view id, std::optional<double> stored);

} // namespace orvix::desktop::menu
