#pragma once

// The rule for the app URLs a build is configured with. The native API goes
// to the app URL's origin, so that origin must be one nobody on the network
// can pose as: https, or plain http only on this machine's loopback, as the
// test builds use. Pure; safe on any thread.

#include "core/src/url/url.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orvix::navigation {

// The parsed app URL, or why a build may not use it.
std::expected<url::Url, std::string> parse_app_url(std::string_view text);

} // namespace orvix::navigation
