#pragma once

// Punycode (RFC 3492), the encoding of "xn--" labels. Only decoding is needed
// here: ICU encodes the labels of a domain's ASCII form. Pure; safe on any
// thread.

#include <optional>
#include <string>
#include <string_view>

namespace orvix::url {

// Decodes the part of a label after "xn--". Gives nothing when the input is
// not valid Punycode: a code point that is not a basic one, a digit out of
// range, an overflow, or a result outside the Unicode code space.
std::optional<std::u32string> punycode_decode(std::string_view input);

} // namespace orvix::url
