#include "core/src/mcp/host/bridge_token.hpp"

#include <algorithm>
#include <cstdint>

namespace orvix::mcp::host {

bool tokens_match(std::string_view bridge_token, std::string_view presented)
{
    // Start marked as a mismatch when the lengths differ, then fold in every
    // byte pair up to the longer length (a missing byte counts as 0).
    unsigned mismatch = bridge_token.size() != presented.size() ? 1U : 0U;
    auto const length = std::max(bridge_token.size(), presented.size());
    for (std::size_t i = 0; i < length; ++i) {
        auto const a = i < bridge_token.size() ? static_cast<std::uint8_t>(bridge_token[i]) : std::uint8_t { 0 };
        auto const b = i < presented.size() ? static_cast<std::uint8_t>(presented[i]) : std::uint8_t { 0 };
        mismatch |= static_cast<unsigned>(a ^ b);
    }
    return mismatch == 0;
}

} // namespace orvix::mcp::host
