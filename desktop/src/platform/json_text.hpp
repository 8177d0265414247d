#pragma once

// Decoding of the JSON texts that pages send through the page bridge. Pages
// may send strings of hundreds of mebibytes, so the text is parsed with
// simdjson and converted once into the JSON values the rest of the shell
// uses. Pure; safe on any thread.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace orvix::platform {

// The value of a complete JSON text, or nullopt when it is not one (invalid
// syntax or UTF-8, nesting deeper than 1,024 levels, a number out of range).
std::optional<nlohmann::json> parse_json_text(std::string_view text);

} // namespace orvix::platform
