#include "desktop/src/platform/window_state.hpp"

#include "desktop/src/platform/json_file.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvix::platform {
namespace {

// A member of a saved entry: its default when missing, nothing when it has
// the wrong type or does not fit.
std::optional<int> read_int(nlohmann::json const& entry, char const* key)
{
    auto const found = entry.find(key);
    if (found == entry.end()) {
        return 0;
    }
    if (found->is_number_unsigned()) {
        auto const value = found->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
            ? std::optional(static_cast<int>(value))
            : std::nullopt;
    }
    if (found->is_number_integer()) {
        auto const value = found->get<std::int64_t>();
        return value >= std::numeric_limits<int>::min() ? std::optional(static_cast<int>(value)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> read_bool(nlohmann::json const& entry, char const* key, bool missing = false)
{
    auto const found = entry.find(key);
    if (found == entry.end()) {
        return missing;
    }
    return found->is_boolean() ? std::optional(found->get<bool>()) : std::nullopt;
}

// One label's saved geometry; nothing for a damaged entry (not an object, a
// member of the wrong type or out of range, or no positive size), which
// counts as no saved state for that label.
std::optional<WindowGeometry> read_geometry(nlohmann::json const& entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    auto const x = read_int(entry, "x");
    auto const y = read_int(entry, "y");
    auto const width = read_int(entry, "width");
    auto const height = read_int(entry, "height");
    auto const maximized = read_bool(entry, "maximized");
    auto const fullscreen = read_bool(entry, "fullscreen");
    auto const visible = read_bool(entry, "visible", true);
    auto const decorated = read_bool(entry, "decorated", true);
    if (!x || !y || !width || !height || !maximized || !fullscreen || !visible || !decorated || *width <= 0
        || *height <= 0) {
        return std::nullopt;
    }
    return WindowGeometry { .x = *x,
        .y = *y,
        .width = *width,
        .height = *height,
        .maximized = *maximized,
        .fullscreen = *fullscreen,
        .visible = *visible,
        .decorated = *decorated };
}

// How much of a window must lie on a monitor for the user to reach it: a
// piece of its title bar to take it by.
constexpr int kReachableWidth = 64;
constexpr int kReachableHeight = 32;

long overlap(int start, int length, int other_start, int other_length)
{
    long const begin = std::max<long>(start, other_start);
    long const end = std::min<long>(static_cast<long>(start) + length, static_cast<long>(other_start) + other_length);
    return std::max<long>(0, end - begin);
}

} // namespace

WindowGeometry fit_on_screen(WindowGeometry geometry, std::span<ScreenArea const> monitors, std::size_t primary)
{
    if (monitors.empty()) {
        return geometry;
    }
    // The monitor that holds most of the window, if one holds enough of it.
    std::optional<ScreenArea> home;
    long most = 0;
    for (auto const& monitor : monitors) {
        auto const across = overlap(geometry.x, geometry.width, monitor.x, monitor.width);
        auto const down = overlap(geometry.y, geometry.height, monitor.y, monitor.height);
        if (across >= std::min(kReachableWidth, geometry.width) && down >= std::min(kReachableHeight, geometry.height)
            && across * down > most) {
            most = across * down;
            home = monitor;
        }
    }
    auto const area = home.value_or(monitors[primary < monitors.size() ? primary : 0]);
    if (!home) {
        geometry.width = std::min(geometry.width, area.width);
        geometry.height = std::min(geometry.height, area.height);
        geometry.x = area.x + (area.width - geometry.width) / 2;
        geometry.y = area.y + (area.height - geometry.height) / 2;
        return geometry;
    }
    // A window that fits stays where it was put, across monitors too; one
    // that is too large for its monitor is made to fit inside it.
    if (geometry.width > area.width || geometry.height > area.height) {
        geometry.width = std::min(geometry.width, area.width);
        geometry.height = std::min(geometry.height, area.height);
        geometry.x = std::clamp(geometry.x, area.x, area.x + area.width - geometry.width);
        geometry.y = std::clamp(geometry.y, area.y, area.y + area.height - geometry.height);
    }
    return geometry;
}

WindowStateStore::WindowStateStore(std::string path)
    : m_path(std::move(path))
{
    // A missing or damaged file is treated as no saved state.
    auto const json = m_path.empty() ? std::nullopt : read_json_file(m_path);
    if (!json || !json->is_object()) {
        return;
    }
    for (auto const& [label, value] : json->items()) {
        if (auto geometry = read_geometry(value)) {
            m_windows[label] = *geometry;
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
            { "height", geometry.height }, { "maximized", geometry.maximized }, { "fullscreen", geometry.fullscreen },
            { "visible", geometry.visible }, { "decorated", geometry.decorated } };
    }
    // Losing a window's position must never stop the shell.
    [[maybe_unused]] auto const written = write_json_file(m_path, json);
}

} // namespace orvix::platform
