#pragma once

// Comparison of a presented secret (a bearer token, a per-run key) with the
// expected one, in time that depends only on the lengths, never on where the
// first difference lies. Pure; safe on any thread.

#include <string_view>

namespace orvix::system {

bool secrets_match(std::string_view expected, std::string_view presented);

} // namespace orvix::system
