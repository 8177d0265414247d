#pragma once

// Domain to ASCII for URL hosts, as the URL Standard runs it for a parser that
// is not strict: an ASCII domain is only lower-cased, any other goes through
// UTS #46 ToASCII (ICU, with the rules and mapping data that the system's ICU
// predates added here). Safe on any thread.

#include <expected>
#include <string>
#include <string_view>

namespace orvix::url {

// Gives the ASCII form of a domain (already percent-decoded), or the reason it
// is not a valid domain. The result is lower case and never empty.
std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain);

} // namespace orvix::url
