#pragma once

// What the app lets MCP clients do, as the page chose it when it started the
// bridge. The bridge only reports it to clients (GET /mcp/status); the app
// enforces it on the calls relayed to it. Pure; safe on any thread.

#include <array>
#include <optional>
#include <string_view>

namespace orvix::mcp::host {

enum class WriteMode {
    ReadOnly,
    Preview,
    Apply,
};

// The mode the bridge starts with when the page names none.
inline constexpr WriteMode kDefaultWriteMode = WriteMode::ReadOnly;

// The names pages and clients use, in the enumeration's order.
inline constexpr std::array<std::string_view, 3> kWriteModeNames { "read_only", "preview", "apply" };

constexpr std::string_view write_mode_name(WriteMode mode)
{
    return kWriteModeNames.at(static_cast<std::size_t>(mode));
}

// The mode with exactly this name, or nothing.
constexpr std::optional<WriteMode> parse_write_mode(std::string_view name)
{
    for (std::size_t index = 0; index < kWriteModeNames.size(); ++index) {
        if (kWriteModeNames.at(index) == name) {
            return static_cast<WriteMode>(index);
        }
    }
    return std::nullopt;
}

} // namespace orvix::mcp::host
