#pragma once

// Secret keys for one run of the shell: 128 bits from the kernel's random
// source, written as 32 lower-case hexadecimal digits. Safe on any thread.

#include <expected>
#include <string>

namespace orvix::system {

// A new key, or the reason the kernel gave none.
std::expected<std::string, std::string> random_key();

} // namespace orvix::system
