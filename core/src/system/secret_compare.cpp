#include "core/src/system/secret_compare.hpp"

#include <algorithm>
#include <cstdint>

namespace orvix::system {

bool secrets_match(std::string_view expected, std::string_view presented)
{
    // Start marked as a mismatch when the lengths differ, then fold in every
    // byte pair up to the longer length (a missing byte counts as 0).
    unsigned mismatch = expected.size() != presented.size() ? 1U : 0U;
    auto const length = std::max(expected.size(), presented.size());
    for (std::size_t i = 0; i < length; ++i) {
        auto const a = i < expected.size() ? static_cast<std::uint8_t>(expected[i]) : std::uint8_t { 0 };
        auto const b = i < presented.size() ? static_cast<std::uint8_t>(presented[i]) : std::uint8_t { 0 };
        mismatch |= static_cast<unsigned>(a ^ b);
    }
    return mismatch == 0;
}

} // namespace orvix::system
