// The JSON texts that pages send: whatever the bytes, decoding never
// crashes, and what it accepts is exactly what nlohmann's own parser makes
// of the same text, so the faster decoder changes nothing that callers see.

#include "desktop/platform/json_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the fuzzer's input is bytes.
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const decoded = orvix::platform::parse_json_text(text);
    if (!decoded) {
        return 0;
    }
    auto const reference = nlohmann::json::parse(text, nullptr, false);
    if (reference.is_discarded() || reference != *decoded) {
        std::abort();
    }
    return 0;
}
