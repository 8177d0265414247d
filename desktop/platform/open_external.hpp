#pragma once

// Hands a URL to the desktop's default handler for its scheme (the user's
// browser or mail program). Safe on any thread; never waits for the handler.

#include "core/src/url/url.hpp"

namespace orvix::platform {

// Starts the handler detached and forgets it. Failures stay silent: the
// handler may be missing or refuse the URL, and the shell never learns of it.
void open_external(url::Url const& url);

} // namespace orvix::platform
