#pragma once

// A window's geometry kept by its label: every move, resize and change of
// state (maximised, full screen, minimised, decorated) goes into the
// window-state store, and a window opened again under the label comes back
// as it was, fitted to the monitors connected now.
//
// Threads: the main thread. A window owns its GeometryKeeper, which ends with
// the window's entry in the registry and disconnects its signals.

#include "desktop/src/platform/window_state.hpp"

#include <gtk/gtk.h>

#include <string>

namespace orvix::platform {

struct ShellWindow;

class GeometryKeeper {
public:
    explicit GeometryKeeper(ShellWindow& window);
    GeometryKeeper(GeometryKeeper const&) = delete;
    GeometryKeeper& operator=(GeometryKeeper const&) = delete;
    GeometryKeeper(GeometryKeeper&&) = delete;
    GeometryKeeper& operator=(GeometryKeeper&&) = delete;
    ~GeometryKeeper();

    // Gives a new window, before it is shown, the geometry saved under its
    // label, if any.
    static void restore(WindowStateStore const& store, GtkWindow* window, std::string const& label);

    // Puts the window's geometry now into the store.
    void remember() const;

private:
    ShellWindow& m_window;
};

} // namespace orvix::platform
