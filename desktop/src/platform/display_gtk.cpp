#include "desktop/src/platform/display.hpp"

#include <gtk/gtk.h>

namespace orvix::platform {

std::expected<void, std::string> open_display(std::string const& program_name)
{
    g_set_prgname(program_name.c_str());
    // GTK would otherwise find out when the application starts, print its
    // own warning and end the process with status 1.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        return std::unexpected("cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY names one that answers");
    }
    return {};
}

} // namespace orvix::platform
