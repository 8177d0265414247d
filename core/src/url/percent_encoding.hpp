#pragma once

// The URL Standard's percent-encode sets and the encoder and decoder built on
// them. Pure functions, safe on any thread.

#include <string>
#include <string_view>

namespace orvix::url {

// Each set contains the one before it, except SpecialQuery, which extends Query.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
};

bool is_in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// UTF-8 percent-encodes one code point and appends the result.
void append_percent_encoded(std::string& output, char32_t code_point, PercentEncodeSet set);

// Percent-decodes bytes: a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

} // namespace orvix::url
