#include "core/src/url/punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orvix::url {
namespace {

// The parameters of RFC 3492, section 5.
constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// The value of a basic code point as a digit: a-z and A-Z are 0-25, 0-9 are 26-35.
std::optional<std::uint32_t> digit_value(char c)
{
    if (c >= 'a' && c <= 'z') {
        return static_cast<std::uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<std::uint32_t>(c - 'A');
    }
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0') + 26;
    }
    return std::nullopt;
}

// The threshold t of a digit at position k: k - bias, clamped to [tmin, tmax].
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias)
{
    if (k <= bias) {
        return kTMin;
    }
    return std::min(k - bias, kTMax);
}

// Bias adaptation function, RFC 3492 section 6.1.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first_time)
{
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

} // namespace

// Decoding procedure, RFC 3492 section 6.2.
std::optional<std::u32string> punycode_decode(std::string_view input)
{
    // Let b be the number of basic code points before the last delimiter, or 0
    // if there is none, and copy them to the output.
    std::u32string output;
    auto const delimiter = input.rfind('-');
    std::size_t const basic_count = delimiter == std::string_view::npos ? 0 : delimiter;
    for (std::size_t i = 0; i < basic_count; ++i) {
        auto const c = static_cast<unsigned char>(input[i]);
        if (c >= 0x80) {
            return std::nullopt;
        }
        output.push_back(c);
    }

    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    std::size_t in = basic_count > 0 ? basic_count + 1 : 0;
    while (in < input.size()) {
        // Decode a generalized variable-length integer into delta, added to i.
        std::uint32_t const old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= input.size()) {
                return std::nullopt;
            }
            auto const digit = digit_value(input[in++]);
            if (!digit || *digit > (kMaxInt - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            std::uint32_t const t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > kMaxInt / (kBase - t)) {
                return std::nullopt;
            }
            w *= kBase - t;
        }
        auto const points = static_cast<std::uint32_t>(output.size() + 1);
        bias = adapt(i - old_i, points, old_i == 0);
        if (i / points > kMaxInt - n) {
            return std::nullopt;
        }
        n += i / points;
        i %= points;
        // A surrogate or a value past U+10FFFF is no code point.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) {
            return std::nullopt;
        }
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

} // namespace orvix::url
