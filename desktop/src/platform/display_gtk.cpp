#include "desktop/src/platform/display.hpp"

#include <gtk/gtk.h>

namespace orvix::platform {

std::expected<void, std::string> open_display(std::string const& program_name)
{
    // Every message of the process goes to standard error, debug ones (with
    // G_MESSAGES_DEBUG) included: standard output is the caller's. GLib takes
    // this only before the process has a second thread, and opening a
    // Wayland display starts one.
    g_log_writer_default_set_use_stderr(TRUE);
    g_set_prgname(program_name.c_str());
    // GTK would otherwise find out when the application starts, print its
    // own warning and end the process with status 1.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return std::unexpected("cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one that answers");
    }
    return {};
}

} // namespace orvix::platform
