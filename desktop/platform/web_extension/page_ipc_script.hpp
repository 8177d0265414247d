#pragma once

// The page bridge script (page_ipc.js), built into the web-process
// extension. Generated at build time; immutable; safe on any thread.

#include <string_view>

namespace orvix::web_extension {

std::string_view page_ipc_script();

} // namespace orvix::web_extension
