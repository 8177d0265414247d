#include "core/src/system/utf16_to_utf8.hpp"

#include "core/src/system/utf8.hpp"

#include <array>
#include <cstring>

namespace orvix::system {
namespace {

// Sixteen code units: one step of the ASCII run. The compiler maps the
// vector operations onto the machine's own (SSE2 on x86-64, NEON on ARM).
constexpr std::size_t kStep = 16;
using Units = std::uint16_t __attribute__((vector_size(kStep * sizeof(std::uint16_t))));
using Bytes = std::uint8_t __attribute__((vector_size(kStep)));

constexpr bool is_high_surrogate(std::uint32_t unit) { return (unit & 0xFC00U) == 0xD800U; }
constexpr bool is_low_surrogate(std::uint32_t unit) { return (unit & 0xFC00U) == 0xDC00U; }

// Whether the sixteen units at in are all ASCII; if so, writes them at out.
bool copy_ascii_step(std::uint16_t const* in, char* out)
{
    Units units;
    std::memcpy(&units, in, sizeof units);
    constexpr Units kHigh = { 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80,
        0xFF80, 0xFF80, 0xFF80, 0xFF80, 0xFF80 };
    Units const high = units & kHigh;
    std::array<std::uint64_t, sizeof high / sizeof(std::uint64_t)> words {};
    std::memcpy(words.data(), &high, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) {
        return false;
    }
    Bytes const bytes = __builtin_convertvector(units, Bytes);
    std::memcpy(out, &bytes, sizeof bytes);
    return true;
}

} // namespace

std::optional<std::size_t> utf16_to_utf8(std::span<std::uint16_t const> units, char* out)
{
    char* const start = out;
    std::size_t i = 0;
    std::size_t const size = units.size();
    while (i < size) {
        if (i + kStep <= size && copy_ascii_step(units.data() + i, out)) {
            i += kStep;
            out += kStep;
            continue;
        }
        // One step's worth, or the tail, a code point at a time; a surrogate
        // pair may reach one unit past the step.
        std::size_t const end = std::min(size, i + kStep);
        while (i < end) {
            std::uint32_t const unit = units[i];
            if (unit < 0x80) {
                *out++ = static_cast<char>(unit);
                ++i;
            } else if (is_high_surrogate(unit)) {
                if (i + 1 == size || !is_low_surrogate(units[i + 1])) {
                    return std::nullopt;
                }
                out = put_utf8(0x10000 + (((unit & 0x3FFU) << 10U) | (units[i + 1] & 0x3FFU)), out);
                i += 2;
            } else if (is_low_surrogate(unit)) {
                return std::nullopt;
            } else {
                out = put_utf8(unit, out);
                ++i;
            }
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t utf16_piece_length(std::span<std::uint16_t const> input, std::size_t units)
{
    if (units >= input.size()) {
        return input.size();
    }
    return units > 0 && is_high_surrogate(input[units - 1]) ? units - 1 : units;
}

} // namespace orvix::system
