#pragma once

// UTF-16 to UTF-8, as a page's strings leave the JavaScript engine: runs of
// ASCII go sixteen code units at a time, everything else one code point at
// a time. A lone surrogate is refused, never replaced, so that a string that
// is not valid Unicode cannot pass for one that is. Pure; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orvix::system {

// The most UTF-8 bytes that units code units can become: three per unit (a
// surrogate pair's two units become four bytes).
constexpr std::size_t max_utf8_length(std::size_t units) { return units * 3; }

// Converts units into out, which holds at least max_utf8_length(units.size())
// bytes, and gives the number of bytes written; nothing at a lone surrogate
// (a high surrogate at the end of units counts as lone).
std::optional<std::size_t> utf16_to_utf8(std::span<std::uint16_t const> units, char* out);

// How many of the first units code units a piece may end after without
// splitting a surrogate pair: units itself, or one fewer when the unit
// before that boundary is a high surrogate and more input follows.
std::size_t utf16_piece_length(std::span<std::uint16_t const> input, std::size_t units);

} // namespace orvix::system
