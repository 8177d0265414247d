#pragma once

// How deeply JSON that comes from outside may nest. Values are copied and
// written out recursively on their way to a page, so a text nested deeper
// than this is treated as not JSON at all. Pure; safe on any thread.

#include <cstddef>
#include <string_view>

namespace orvix::system {

inline constexpr std::size_t kMaxJsonDepth = 1024;

// True when the arrays and objects of text (JSON or not) nest deeper than
// limit, counting brackets outside strings only.
bool json_nests_deeper_than(std::string_view text, std::size_t limit = kMaxJsonDepth);

} // namespace orvix::system
