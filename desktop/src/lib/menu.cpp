/*
 * Builds the application menu bar and carries out its own items. The entries that build makes for
 * its own items carry the id constants below. The platform hands those ids to handle_event, which
 * opens a new window straight away or else picks a target window (the focused one, else "main")
 * and prints, reloads, reconnects or zooms it. Zoom factors are kept per window label in
 * ShellState, under its zoom_mutex, and zoom_after works out the next factor without touching any
 * state.
 */
#include "desktop/src/lib/menu.hpp"

#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/lib/window.hpp"

#include <algorithm>
#include <mutex>

namespace orvix::desktop::menu {
namespace {

using platform::MenuEntry;
using platform::StandardMenuItem;

// A factor of 1.0 is actual size; each step moves it by 0.1, and the result always stays within
// 0.5..3.0.
constexpr double kZoomStep = 0.1;
constexpr double kSmallestZoom = 0.5;
constexpr double kLargestZoom = 3.0;

// The ids that link build's own entries to handle_event's dispatch; an entry whose id matches none
// of these comparisons falls through to zoom, which ignores it.
constexpr std::string_view kNewWindow = "new_window";
constexpr std::string_view kPrint = "print";
constexpr std::string_view kReload = "reload";
constexpr std::string_view kReconnect = "reconnect";
constexpr std::string_view kZoomIn = "zoom_in";
constexpr std::string_view kZoomOut = "zoom_out";
constexpr std::string_view kZoomReset = "zoom_reset";

// The focused shell window, else "main" if it is open.
std::optional<std::string> target_window(platform::Application& app)
{
    for (auto const& label : app.window_labels()) {
        // An optional compares equal to true only when it holds a value and that value is true, so
        // a window whose focus gives no value is passed over.
        if (app.is_focused(label) == true) {
            return label;
        }
    }
    if (app.is_focused(std::string(kMainWindow)).has_value()) {
        return std::string(kMainWindow);
    }
    return std::nullopt;
}

void zoom(platform::Application& app, std::string const& label, std::string_view id)
{
    auto& state = app.state<ShellState>();
    // The lock is held across the read, the webview's set_zoom and the write, so two zoom steps on
    // one window cannot both start from the same stored factor.
    std::scoped_lock const lock(state.zoom_mutex);
    auto const found = state.zoom_levels.find(label);
    // A window with no entry passes nothing, so zoom_after starts it from 1.0.
    auto const factor = zoom_after(id, found == state.zoom_levels.end() ? std::nullopt : std::optional(found->second));
    // The stored factor changes only when the webview took the new one.
    if (factor && app.set_zoom(label, *factor)) {
        state.zoom_levels[label] = *factor;
    }
}

} // namespace

// Each own entry carries one of the id constants, the text shown and its accelerators; the
// standard items carry none of the ids that handle_event looks for.
platform::MenuBar build()
{
    // The accelerators of the own items, with the zoom keys of other
    // keyboards too: plus with or without Shift, and the keypad's.
    return {
        { std::string(kProductName),
            { MenuEntry::standard_item(StandardMenuItem::About), MenuEntry::separator(),
                MenuEntry::standard_item(StandardMenuItem::Quit) } },
        { "File",
            { MenuEntry::own(std::string(kNewWindow), "New Window", { "<Control>n" }), MenuEntry::separator(),
                MenuEntry::own(std::string(kPrint), "Print…", { "<Control>p" }), MenuEntry::separator(),
                MenuEntry::standard_item(StandardMenuItem::CloseWindow) } },
        { "Edit",
            { MenuEntry::standard_item(StandardMenuItem::Undo), MenuEntry::standard_item(StandardMenuItem::Redo),
                MenuEntry::separator(), MenuEntry::standard_item(StandardMenuItem::Cut),
                MenuEntry::standard_item(StandardMenuItem::Copy), MenuEntry::standard_item(StandardMenuItem::Paste),
                MenuEntry::standard_item(StandardMenuItem::SelectAll) } },
        { "View",
            { MenuEntry::own(std::string(kReload), "Reload", { "<Control>r" }),
                MenuEntry::own(std::string(kReconnect), "Reconnect", { "<Control><Shift>r" }), MenuEntry::separator(),
                MenuEntry::own(std::string(kZoomIn), "Zoom In",
                    { "<Control>equal", "<Control>plus", "<Control><Shift>equal", "<Control>KP_Add" }),
                MenuEntry::own(std::string(kZoomOut), "Zoom Out", { "<Control>minus", "<Control>KP_Subtract" }),
                MenuEntry::own(std::string(kZoomReset), "Actual Size", { "<Control>0", "<Control>KP_0" }),
                MenuEntry::separator(), MenuEntry::standard_item(StandardMenuItem::FullScreen) } },
        { "Window",
            { MenuEntry::standard_item(StandardMenuItem::Minimize),
                MenuEntry::standard_item(StandardMenuItem::Maximize) } },
    };
}

std::optional<double> zoom_after(std::string_view id, std::optional<double> stored)
{
    double factor = 0;
    if (id == kZoomIn) {
        // For example, stored 1.2 gives 1.3, and no stored factor gives 1.1; stored 2.95 gives
        // 3.05, which the clamp below lowers to 3.0.
        factor = stored ? *stored + kZoomStep : 1.0 + kZoomStep;
    } else if (id == kZoomOut) {
        factor = stored ? *stored - kZoomStep : 1.0 - kZoomStep;
    } else if (id == kZoomReset) {
        factor = 1.0;
    } else {
        // An id that is not a zoom step changes nothing.
        return std::nullopt;
    }
    return std::clamp(factor, kSmallestZoom, kLargestZoom);
}

void handle_event(platform::Application& app, std::string const& id)
{
    if (id == kNewWindow) {
        // New Window needs no target window and is handled before one is looked for; it opens on a
        // thread of its own because this handler runs on the main thread and must not wait.
        open_window_on_own_thread(app, std::nullopt);
        return;
    }
    auto const label = target_window(app);
    // With no focused window and no "main", the other items have nothing to act on.
    if (!label) {
        return;
    }
    if (id == kPrint) {
        app.print(*label);
    } else if (id == kReload) {
        // Reload runs a script in the page itself.
        app.evaluate(*label, "window.location.reload()");
    } else if (id == kReconnect) {
        // Reconnect sends the window back to the loader, which goes on to its target again.
        go_to_loader(app, *label);
    } else {
        // Every other id ends here, and zoom_after turns an unknown one into no change.
        zoom(app, *label, id);
    }
}

} // namespace orvix::desktop::menu
