#pragma once

// The platform's small JSON files (window state, permission answers): read
// whole, and written whole and durably in one step (system::replace_file),
// so that a crash leaves the old file or the new one and two writers never
// share a temporary file. Any thread.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>

namespace orvix::platform {

// The file's JSON; nothing when it is missing, unreadable or damaged.
std::optional<nlohmann::json> read_json_file(std::string const& path);

// Replaces the file with the JSON text, making its folder when needed.
std::expected<void, std::string> write_json_file(std::string const& path, nlohmann::json const& json);

} // namespace orvix::platform
