#include "desktop/src/platform/geometry_keeper_gtk.hpp"

#include "desktop/src/platform/application_gtk_impl.hpp"

#include <gdk/gdkx.h>
#include <vector>

namespace orvix::platform {
namespace {

// The work areas of the monitors connected now, and which one is primary.
std::vector<ScreenArea> connected_monitors()
{
    std::vector<ScreenArea> areas;
    auto* display = gdk_display_get_default();
    for (int index = 0; display != nullptr && index < gdk_display_get_n_monitors(display); ++index) {
        GdkRectangle area {};
        gdk_monitor_get_workarea(gdk_display_get_monitor(display, index), &area);
        areas.push_back(ScreenArea { area.x, area.y, area.width, area.height });
    }
    return areas;
}

std::size_t primary_monitor()
{
    auto* display = gdk_display_get_default();
    auto* primary = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    for (int index = 0; primary != nullptr && index < gdk_display_get_n_monitors(display); ++index) {
        if (gdk_display_get_monitor(display, index) == primary) {
            return static_cast<std::size_t>(index);
        }
    }
    return 0;
}

// Both moves and state changes (maximize, fullscreen) update the stored geometry.
gboolean on_geometry_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data)
{
    static_cast<GeometryKeeper const*>(data)->remember();
    return FALSE;
}

} // namespace

GeometryKeeper::GeometryKeeper(ShellWindow& window)
    : m_window(window)
{
    g_signal_connect(m_window.window, "configure-event", G_CALLBACK(on_geometry_event), this);
    g_signal_connect(m_window.window, "window-state-event", G_CALLBACK(on_geometry_event), this);
}

GeometryKeeper::~GeometryKeeper() { g_signal_handlers_disconnect_by_data(m_window.window, this); }

void GeometryKeeper::restore(WindowStateStore const& store, GtkWindow* window, std::string const& label)
{
    // A saved window comes back on a monitor connected now, at a size that
    // fits it, and visible whatever it was (one the user cannot see or reach
    // would be lost to them). Only X11 lets an application place its
    // windows; elsewhere the move does nothing and the size and states count.
    auto const saved = store.find(label);
    if (!saved) {
        return;
    }
    auto const geometry = fit_on_screen(*saved, connected_monitors(), primary_monitor());
    gtk_window_set_default_size(window, geometry.width, geometry.height);
    gtk_window_move(window, geometry.x, geometry.y);
    gtk_window_set_decorated(window, geometry.decorated ? TRUE : FALSE);
    if (geometry.maximized) {
        gtk_window_maximize(window);
    }
    if (geometry.fullscreen) {
        gtk_window_fullscreen(window);
    }
}

void GeometryKeeper::remember() const
{
    auto* gtk_window = GTK_WINDOW(m_window.window);
    auto& store = m_window.impl->window_state;
    auto geometry = store.find(m_window.label).value_or(WindowGeometry {});
    auto* gdk_window = gtk_widget_get_window(m_window.window);
    auto const state = gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState {};
    geometry.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    geometry.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    geometry.visible = gtk_widget_get_visible(m_window.window) != FALSE && (state & GDK_WINDOW_STATE_ICONIFIED) == 0;
    geometry.decorated = gtk_window_get_decorated(gtk_window) != FALSE;
    // Keep the last normal geometry while maximized or full-screen.
    if (!geometry.maximized && !geometry.fullscreen) {
        // Wayland tells no application where its windows are (GTK says 0, 0):
        // there the place saved last stays, for a session on X11 to use.
        if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(m_window.window))) {
            gtk_window_get_position(gtk_window, &geometry.x, &geometry.y);
        }
        gtk_window_get_size(gtk_window, &geometry.width, &geometry.height);
    }
    store.update(m_window.label, geometry);
}

} // namespace orvix::platform
