#pragma once

// The window-state facility's storage: the geometry and state of each window,
// keyed by window label, kept in one JSON file. Used on the main thread only.

#include <map>
#include <optional>
#include <string>

namespace orvix::platform {

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool fullscreen = false;
};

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
