#pragma once

// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above
// U+10FFFF). Pure; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvix::system {

// What the lead byte of a multi-byte sequence says: the sequence's length
// (2 to 4), the payload bits the lead byte carries, and the bounds of the
// second byte, which rule out overlong forms, surrogates and values above
// U+10FFFF (the Encoding Standard's UTF-8 decoder has the same bounds).
struct Utf8Lead {
    std::size_t length = 0;
    char32_t bits = 0;
    std::uint8_t second_min = 0x80;
    std::uint8_t second_max = 0xBF;
};

// Nothing for ASCII, a continuation byte, or a byte that never leads a sequence.
constexpr std::optional<Utf8Lead> utf8_lead(std::uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return Utf8Lead { 2, lead & 0x1FU, 0x80, 0xBF };
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return Utf8Lead { 3, lead & 0x0FU, static_cast<std::uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<std::uint8_t>(lead == 0xED ? 0x9F : 0xBF) };
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return Utf8Lead { 4, lead & 0x07U, static_cast<std::uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<std::uint8_t>(lead == 0xF4 ? 0x8F : 0xBF) };
    }
    return std::nullopt;
}

// Writes the code point's UTF-8, one to four bytes, at out and gives the
// byte after them.
constexpr char* put_utf8(char32_t code_point, char* out)
{
    auto const put = [&out](std::uint32_t byte) { *out++ = static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0U | (code_point >> 6U));
        put(0x80U | (code_point & 0x3FU));
    } else if (code_point < 0x10000) {
        put(0xE0U | (code_point >> 12U));
        put(0x80U | ((code_point >> 6U) & 0x3FU));
        put(0x80U | (code_point & 0x3FU));
    } else {
        put(0xF0U | (code_point >> 18U));
        put(0x80U | ((code_point >> 12U) & 0x3FU));
        put(0x80U | ((code_point >> 6U) & 0x3FU));
        put(0x80U | (code_point & 0x3FU));
    }
    return out;
}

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

// Where bytes may be cut in two so that they are valid UTF-8 exactly when
// both halves are: the first byte at or after the middle that does not
// continue a sequence, or the end when none of the next three is such a
// byte (the bytes are then invalid there, which the first half shows).
std::size_t utf8_halfway(std::string_view bytes);

// is_valid_utf8 for long texts: from a mebibyte on, the halves are checked
// at once, the second on a thread of its own, which halves the time on a
// machine with a second core to spare.
bool is_valid_utf8_in_halves(std::string_view bytes);

// The bytes as valid UTF-8: each maximal invalid subpart (the Encoding
// Standard's decoder's unit of error) becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

} // namespace orvix::system
