#pragma once

// The page bridge script (page_channel.js), built into the web-process
// extension. Generated at build time; immutable; safe on any thread.

#include <string_view>

namespace orvix::web_process {

std::string_view page_channel_script();

} // namespace orvix::web_process
