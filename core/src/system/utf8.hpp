#pragma once

// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF). Pure; safe on any thread.

#include <string_view>

namespace orvix::system {

struct Utf8Prefix {
    // The length of the longest prefix made of complete, valid sequences.
    std::size_t valid_length = 0;
    // True when the byte at valid_length can never be part of valid UTF-8;
    // false when the input is valid up to an incomplete sequence at its end
    // (or entirely valid), so that more bytes may complete it.
    bool invalid = false;
};

// Checks input that may arrive in pieces: a piece is checked from where the
// previous one's valid_length stopped.
Utf8Prefix check_utf8_prefix(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

} // namespace orvix::system
