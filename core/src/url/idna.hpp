#pragma once

// Domain to ASCII for URL hosts: UTS #46 processing through ICU with the flags
// the URL Standard sets for a parser that is not strict. Safe on any thread.

#include <expected>
#include <string>
#include <string_view>

namespace orvix::url {

// Gives the ASCII form of a domain (already percent-decoded), or the reason it
// is not a valid domain. The result is lower case and never empty.
std::expected<std::string, std::string> domain_to_ascii(std::u32string_view domain);

} // namespace orvix::url
