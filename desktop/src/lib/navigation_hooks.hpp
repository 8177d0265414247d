#pragma once

// The two hooks that every shell window gets: what happens when its page is
// about to navigate, and when it asks for a new window. Each hook holds its
// own copy of the target and nothing else that changes; the platform calls
// them on the main thread.

#include "core/src/navigation/shell_target.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/platform/application.hpp"

namespace orvix::desktop {

// True lets the navigation go ahead; web and mail links go to the system's
// handler and, like everything else refused, stay out of the window.
bool follow_navigation(navigation::ShellTarget const& target, url::Url const& url);

// Opens an allowed URL in a new shell window of its own, from a thread of its
// own so that the caller never waits; hands web and mail links to the system
// when the platform allows it. True when it handed the URL to the system.
bool request_new_window(
    platform::Application& app, navigation::ShellTarget const& target, url::Url const& url, platform::Handoff handoff);

} // namespace orvix::desktop
