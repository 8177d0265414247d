#pragma once

// Deep links that reach a running shell, and later launches of it. On the
// main thread, where the platform delivers them; every failure is silent.

#include "core/src/url/url.hpp"
#include "desktop/src/platform/application.hpp"

#include <string>
#include <vector>

namespace orvix::desktop {

// Shows the app page that link maps to: in "main", shown, focused and sent
// straight to it (not through the loader), or else in a new shell window.
// A link that does not map is ignored.
void handle_deep_link(platform::Application& app, url::Url const& link);

// A later launch of the shell: each of its links in order, or, when it had
// none, "main" brought forward (a new shell window on the start target when
// "main" is closed). Texts that are not URLs are ignored.
void handle_later_launch(platform::Application& app, std::vector<std::string> const& links);

} // namespace orvix::desktop
