#pragma once

// The download watch script (download_watch.js), built into the web-process
// extension. Generated at build time; immutable; safe on any thread.

#include <string_view>

namespace orvix::web_process {

std::string_view download_watch_script();

} // namespace orvix::web_process
