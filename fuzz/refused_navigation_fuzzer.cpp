// The URL of a refused navigation: any original URL comes back unchanged from
// the URL made with the run's key, never with another key, and reading any
// bytes as such a URL never crashes.

#include "core/src/navigation/refused_navigation.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes.
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
    constexpr std::string_view kOtherKey = "fedcba9876543210fedcba9876543210";

    auto const refused = orvix::navigation::refused_navigation_url(kKey, input);
    auto const original = orvix::navigation::refused_navigation_original(refused, kKey);
    if (!original || *original != input || orvix::navigation::refused_navigation_original(refused, kOtherKey)) {
        std::abort();
    }
    static_cast<void>(orvix::navigation::refused_navigation_original(input, kKey));
    return 0;
}
