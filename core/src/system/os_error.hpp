#pragma once

// The operating system's description of an error number, in the form the
// shell reports it: "No such file or directory (os error 2)". Safe on any thread.

#include <string>

namespace orvix::system {

std::string os_error_text(int error_number);

} // namespace orvix::system
