#pragma once

// The window-state facility's storage: the geometry and state of each window,
// keyed by window label, kept in one JSON file. Used on the main thread only.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace orvix::platform {

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool fullscreen = false;
    // Whether the window was on screen (neither hidden nor minimised) and
    // had the window manager's decorations.
    bool visible = true;
    bool decorated = true;
};

// A monitor's work area, in the display's coordinates.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a window saved with geometry comes back on the monitors connected
// now: one of which too little lies on any monitor for the user to reach it
// goes to the middle of the primary monitor, and one larger than the monitor
// it is on is made to fit, inside it. Without monitors it is left as it is. Pure.
WindowGeometry fit_on_screen(WindowGeometry geometry, std::span<ScreenArea const> monitors, std::size_t primary);

class WindowStateStore {
public:
    explicit WindowStateStore(std::string path);

    std::optional<WindowGeometry> find(std::string const& label) const;
    void update(std::string const& label, WindowGeometry const& geometry);

    // Writes the file through a temporary file and a rename; failures are
    // silent, since losing a window's position must never stop the shell.
    void save() const;

private:
    std::string m_path;
    std::map<std::string, WindowGeometry> m_windows;
};

} // namespace orvix::platform
