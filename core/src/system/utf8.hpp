#pragma once

// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF). Pure; safe on any thread.

#include <string_view>

namespace orvix::system {

bool is_valid_utf8(std::string_view bytes);

} // namespace orvix::system
