// UTF-16 to UTF-8 as a page's strings leave the JavaScript engine: for any
// code units, the fast conversion gives exactly what ICU's strict converter
// gives, refusing the same inputs (those with lone surrogates), and never
// writes beyond the bound it promises.

#include "core/src/system/utf16_to_utf8.hpp"

#include <unicode/ustring.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// NOLINTNEXTLINE(readability-identifier-naming): libFuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::vector<std::uint16_t> units(size / 2);
    if (!units.empty()) {
        std::memcpy(units.data(), data, units.size() * 2);
    }
    // Exactly the promised bound, so that AddressSanitizer sees a write beyond it.
    std::vector<char> ours(orvix::system::max_utf8_length(units.size()));
    auto const written = orvix::system::utf16_to_utf8(units, ours.data());

    std::vector<UChar> source(units.begin(), units.end());
    std::string expected(orvix::system::max_utf8_length(units.size()) + 1, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(expected.data(), static_cast<int32_t>(expected.size()), &length, source.data(),
        static_cast<int32_t>(source.size()), &status);
    if (U_FAILURE(status) != !written.has_value()) {
        std::abort();
    }
    if (written
        && std::string_view(ours.data(), *written)
            != std::string_view(expected.data(), static_cast<std::size_t>(length))) {
        std::abort();
    }
    return 0;
}
