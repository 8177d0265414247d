#pragma once

// Small code-point helpers shared by the URL parser, the host parser and the
// percent-encoder. They are pure functions, safe on any thread.

#include <string>
#include <string_view>

namespace orvix::url {

// Marks the end of input in the parser's state machine; never a real code point.
inline constexpr char32_t kEndOfInput = 0xFFFF'FFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= U'A' && c <= U'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= U'a' && c <= U'z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c); }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c)
{
    return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == U' '; }
constexpr bool is_ascii_tab_or_newline(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

constexpr char32_t to_ascii_lower(char32_t c) { return is_ascii_upper_alpha(c) ? c + (U'a' - U'A') : c; }

constexpr unsigned hex_digit_value(char32_t c)
{
    if (is_ascii_digit(c)) {
        return c - U'0';
    }
    return (to_ascii_lower(c) - U'a') + 10;
}

// Decodes UTF-8 the way the Encoding Standard's "UTF-8 decode without BOM"
// does: every maximal invalid subsequence becomes one U+FFFD.
std::u32string decode_utf8(std::string_view input);

void append_utf8(std::string& output, char32_t code_point);
std::string encode_utf8(std::u32string_view input);

} // namespace orvix::url
