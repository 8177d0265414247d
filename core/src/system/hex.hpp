#pragma once

// Hexadecimal digits, in the one table the parsers, the percent-encoder and
// the key generator share. Pure; safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix::system {

enum class HexCase {
    Lower,
    Upper,
};

// The digit for a value from 0 to 15.
constexpr char hex_digit(unsigned value, HexCase letter_case)
{
    constexpr std::string_view kLower = "0123456789abcdef";
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    return (letter_case == HexCase::Lower ? kLower : kUpper)[value & 0xFU];
}

// Two digits for a byte, the high one first.
inline void append_hex_byte(std::string& output, std::uint8_t byte, HexCase letter_case)
{
    output.push_back(hex_digit(byte >> 4U, letter_case));
    output.push_back(hex_digit(byte, letter_case));
}

} // namespace orvix::system
