#pragma once

// Comparison of a presented bearer token with the bridge token, in time that
// depends only on the lengths, never on where the first difference lies.
// Pure; safe on any thread.

#include <string_view>

namespace orvix::mcp::host {

bool tokens_match(std::string_view bridge_token, std::string_view presented);

} // namespace orvix::mcp::host
