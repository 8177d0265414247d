#pragma once

// The frame guard script (frame_guard.js), built into the web-process
// extension. Generated at build time; immutable; safe on any thread.

#include <string_view>

namespace orvix::web_process {

std::string_view frame_guard_script();

} // namespace orvix::web_process
