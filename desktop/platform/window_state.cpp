/*
 * Keeps each window label's geometry in memory: loaded once from a JSON file when the store is
 * made, changed by update, and written back whole by save. An empty path turns both loading and
 * saving off. Entries that fail validation are dropped one by one, so one damaged label does not
 * lose the others.
 */
#include "desktop/platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace orvix::platform {
namespace {

// A member of a saved entry: its default when missing, nothing when it has
// the wrong type or does not fit.
std::optional<int> read_int(nlohmann::json const& entry, char const* key)
{
    auto const found = entry.find(key);
    if (found == entry.end()) {
        // A missing member reads as 0.
        return 0;
    }
    if (found->is_number_unsigned()) {
        auto const value = found->get<std::uint64_t>();
        // An unsigned value above INT_MAX, such as 3000000000, gives nothing, which drops the
        // whole entry.
        return value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
            ? std::optional(static_cast<int>(value))
            : std::nullopt;
    }
    if (found->is_number_integer()) {
        auto const value = found->get<std::int64_t>();
        // Only the lower bound is checked here; a fractional number such as 1.5 fails both tests
        // and gives nothing.
        return value >= std::numeric_limits<int>::min() ? std::optional(static_cast<int>(value)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> read_bool(nlohmann::json const& entry, char const* key)
{
    auto const found = entry.find(key);
    if (found == entry.end()) {
        return false;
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
    // A missing width or height reads as 0 and fails the positive-size test, so both are required
    // in practice. x and y may be negative.
    if (!x || !y || !width || !height || !maximized || !fullscreen || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    return WindowGeometry {
        .x = *x, .y = *y, .width = *width, .height = *height, .maximized = *maximized, .fullscreen = *fullscreen
    };
}

} // namespace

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

// Changes memory only; nothing reaches the file until save.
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
    // Errors here are ignored; if the directory still does not exist, opening the temporary file
    // fails and save returns.
    std::filesystem::create_directories(path.parent_path(), ignored);
    // The new contents go to a sibling file first, so the existing file is replaced only after the
    // write has succeeded in full.
    auto const temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << json.dump();
        if (!file) {
            return;
        }
    }
    // A failed rename leaves the old file and the temporary file in place.
    std::filesystem::rename(temporary, path, ignored);
}

} // namespace orvix::platform
