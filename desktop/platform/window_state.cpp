#include "desktop/platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orvix::platform {

WindowStateStore::WindowStateStore(std::string path)
    : m_path(std::move(path))
{
    if (m_path.empty()) {
        return;
    }
    std::ifstream file(m_path);
    if (!file) {
        return;
    }
    // A damaged file is treated as no saved state.
    auto const json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object()) {
        return;
    }
    for (auto const& [label, value] : json.items()) {
        if (!value.is_object()) {
            continue;
        }
        WindowGeometry geometry;
        geometry.x = value.value("x", 0);
        geometry.y = value.value("y", 0);
        geometry.width = value.value("width", 0);
        geometry.height = value.value("height", 0);
        geometry.maximized = value.value("maximized", false);
        geometry.fullscreen = value.value("fullscreen", false);
        if (geometry.width > 0 && geometry.height > 0) {
            m_windows[label] = geometry;
        }
    }
}

std::optional<WindowGeometry> WindowStateStore::find(std::string const& label) const
{
    auto const found = m_windows.find(label);
    if (found == m_windows.end()) {
        return std::nullopt;
    }
    return found->second;
}

void WindowStateStore::update(std::string const& label, WindowGeometry const& geometry) { m_windows[label] = geometry; }

void WindowStateStore::save() const
{
    if (m_path.empty()) {
        return;
    }
    nlohmann::json json = nlohmann::json::object();
    for (auto const& [label, geometry] : m_windows) {
        json[label] = { { "x", geometry.x }, { "y", geometry.y }, { "width", geometry.width },
            { "height", geometry.height }, { "maximized", geometry.maximized }, { "fullscreen", geometry.fullscreen } };
    }
    std::error_code ignored;
    std::filesystem::path const path(m_path);
    std::filesystem::create_directories(path.parent_path(), ignored);
    auto const temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << json.dump();
        if (!file) {
            return;
        }
    }
    std::filesystem::rename(temporary, path, ignored);
}

} // namespace orvix::platform
