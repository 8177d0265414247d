/*
 * Each set's membership test checks that set's own extra characters, then recurses into the
 * narrower set it contains. The encoder UTF-8-encodes a code point and escapes each member byte as
 * "%" plus two upper-case hex digits. The decoder turns valid %XX triples back into bytes.
 */
#include "core/src/url/percent_encoding.hpp"

#include "core/src/system/hex.hpp"
#include "core/src/url/code_points.hpp"

namespace orvix::url {

bool is_in_percent_encode_set(unsigned char byte, PercentEncodeSet set)
{
    auto const c = static_cast<char32_t>(byte);
    // The C0 control percent-encode set: C0 controls and everything above U+007E.
    if (is_c0_control(c) || c > 0x7E) {
        return true;
    }
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    case PercentEncodeSet::Fragment:
        return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case PercentEncodeSet::Query:
        return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case PercentEncodeSet::SpecialQuery:
        return c == U'\'' || is_in_percent_encode_set(byte, PercentEncodeSet::Query);
    case PercentEncodeSet::Path:
        return c == U'?' || c == U'^' || c == U'`' || c == U'{' || c == U'}'
            || is_in_percent_encode_set(byte, PercentEncodeSet::Query);
    case PercentEncodeSet::Userinfo:
        return c == U'/' || c == U':' || c == U';' || c == U'=' || c == U'@' || (c >= U'[' && c <= U'^') || c == U'|'
            || is_in_percent_encode_set(byte, PercentEncodeSet::Path);
    case PercentEncodeSet::Component:
        return (c >= U'$' && c <= U'&') || c == U'+' || c == U','
            || is_in_percent_encode_set(byte, PercentEncodeSet::Userinfo);
    }
    return true;
}

void append_percent_encoded(std::string& output, char32_t code_point, PercentEncodeSet set)
{
    std::string bytes;
    // A code point beyond ASCII yields several bytes, each 0x80 or above and so always escaped:
    // U+00E9 gives %C3%A9.
    append_utf8(bytes, code_point);
    for (char const byte : bytes) {
        auto const value = static_cast<unsigned char>(byte);
        if (is_in_percent_encode_set(value, set)) {
            output.push_back('%');
            system::append_hex_byte(output, value, system::HexCase::Upper);
        } else {
            output.push_back(byte);
        }
    }
}

std::string percent_decode(std::string_view input)
{
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: a "%4" at the end is copied as it is, while "%41"
        // becomes "A" and the loop then skips the two digits.
        if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1]))
            && is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            auto const high = hex_digit_value(static_cast<unsigned char>(input[i + 1]));
            auto const low = hex_digit_value(static_cast<unsigned char>(input[i + 2]));
            output.push_back(static_cast<char>((high << 4U) | low));
            i += 2;
        } else {
            output.push_back(input[i]);
        }
    }
    return output;
}

} // namespace orvix::url
