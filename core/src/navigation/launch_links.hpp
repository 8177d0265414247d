#pragma once

// The deep links a process was started with: the arguments after the program
// path that parse as absolute URLs of the deep-link scheme. The scheme is
// compared after parsing, so ORVIX://app/x counts. Pure; safe on any thread.

#include "core/src/url/url.hpp"

#include <span>
#include <string>
#include <vector>

namespace orvix::navigation {

std::vector<url::Url> launch_links(std::span<std::string const> arguments);

} // namespace orvix::navigation
