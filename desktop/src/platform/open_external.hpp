#pragma once

// Hands a URL to the desktop's default handler for its scheme (the user's
// browser or mail program). Safe on any thread; never waits for the handler.

#include "core/src/url/url.hpp"

#include <cstddef>

namespace orvix::platform {

// Starts the handler detached and forgets it. Failures stay silent: the
// handler may be missing or refuse the URL, and the shell never learns of it.
// However many windows, frames or loops ask, the process starts the handler
// at most kHandoffsPerSecond times in any one-second span and drops the rest,
// so that no page, the app's own included, can open a hundred browser tabs.
void open_external(url::Url const& url);

inline constexpr std::size_t kHandoffsPerSecond = 3;

} // namespace orvix::platform
