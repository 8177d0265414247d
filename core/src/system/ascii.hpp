#pragma once

// Text helpers shared by the parsers and the script builders. Pure; safe on
// any thread.

#include <string>
#include <string_view>

namespace orvix::system {

// Space, tab, line feed, vertical tab, form feed and carriage return.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";

// ASCII letters lower-cased; every other byte unchanged.
std::string ascii_lowercase(std::string_view text);

// text without leading and trailing ASCII white space.
std::string_view trim_ascii_whitespace(std::string_view text);

// Replaces every occurrence of from (not empty) in text by to, left to right;
// what to brings in is not searched again.
void replace_all(std::string& text, std::string_view from, std::string_view to);

} // namespace orvix::system
