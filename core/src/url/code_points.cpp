/*
 * Converts between UTF-8 bytes and code points using the lead-byte shapes and put_utf8 shared with
 * the system UTF-8 code. Decoding turns each malformed subsequence into one U+FFFD, and encoding
 * writes each code point through a four-byte scratch buffer.
 */
#include "core/src/url/code_points.hpp"

#include "core/src/system/utf8.hpp"

#include <array>
#include <cstdint>

namespace orvix::url {

std::u32string decode_utf8(std::string_view input)
{
    std::u32string output;
    output.reserve(input.size());

    std::size_t index = 0;
    while (index < input.size()) {
        auto const lead = static_cast<std::uint8_t>(input[index]);
        if (lead < 0x80) {
            output.push_back(lead);
            ++index;
            continue;
        }

        auto const shape = system::utf8_lead(lead);
        if (!shape) {
            output.push_back(kReplacementCharacter);
            ++index;
            continue;
        }
        std::size_t const needed = shape->length - 1;
        char32_t code_point = shape->bits;
        std::uint8_t lower = shape->second_min;
        std::uint8_t upper = shape->second_max;

        ++index;
        std::size_t seen = 0;
        while (seen < needed && index < input.size()) {
            auto const byte = static_cast<std::uint8_t>(input[index]);
            // The first continuation byte must lie within the lead's own bounds and later ones
            // within 0x80 to 0xBF. A byte outside them is left unread to start the next step, so
            // E2 82 41 gives one U+FFFD, then 'A'.
            if (byte < lower || byte > upper) {
                break;
            }
            lower = 0x80;
            upper = 0xBF;
            code_point = (code_point << 6U) | (byte & 0x3FU);
            ++index;
            ++seen;
        }
        // E0 80 gives two U+FFFD: 0x80 is below E0's lower bound 0xA0, so E0 ends alone and 0x80
        // is then read as a bad lead.
        output.push_back(seen == needed ? code_point : kReplacementCharacter);
    }
    return output;
}

void append_utf8(std::string& output, char32_t code_point)
{
    std::array<char, 4> bytes {};
    output.append(bytes.data(), system::put_utf8(code_point, bytes.data()));
}

std::string encode_utf8(std::u32string_view input)
{
    std::string output;
    output.reserve(input.size());
    for (char32_t const code_point : input) {
        append_utf8(output, code_point);
    }
    return output;
}

} // namespace orvix::url
