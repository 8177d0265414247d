#pragma once

// The descriptors that came with a WebKit user message, in either process.

#include "core/src/system/unique_fd.hpp"

#include <gio/gunixfdlist.h>

#include <vector>

namespace orvix::platform {

// Takes the list's descriptors out of it (null for none): the caller's to close.
std::vector<system::UniqueFd> take_files(GUnixFDList* list);

} // namespace orvix::platform
