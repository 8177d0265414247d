/*
 * Both hooks ask the target's decide for a verdict on the URL and act on it. Their bool means
 * different things: from follow_navigation it lets the window go on, and from request_new_window
 * it reports a handoff to the system.
 */
#include "desktop/src/lib/navigation_hooks.hpp"

#include "desktop/src/lib/window.hpp"
#include "desktop/src/platform/open_external.hpp"

namespace orvix::desktop {

bool follow_navigation(navigation::ShellTarget const& target, url::Url const& url)
{
    switch (target.decide(url)) {
    case navigation::NavigationDecision::Allow:
        return true;
    case navigation::NavigationDecision::OpenExternal:
        platform::open_external(url);
        return false;
    case navigation::NavigationDecision::Block:
        return false;
    }
    // Reached only for a value outside the listed cases, which is then blocked.
    return false;
}

bool request_new_window(
    platform::Application& app, navigation::ShellTarget const& target, url::Url const& url, platform::Handoff handoff)
{
    switch (target.decide(url)) {
    case navigation::NavigationDecision::Allow:
        open_window_on_own_thread(app, url);
        // False even though a window opens, because the result reports only a handoff to the
        // system.
        return false;
    case navigation::NavigationDecision::OpenExternal:
        if (handoff == platform::Handoff::Refused) {
            // With handoff refused, the link is dropped, not opened in a window.
            return false;
        }
        platform::open_external(url);
        return true;
    case navigation::NavigationDecision::Block:
        return false;
    }
    return false;
}

} // namespace orvix::desktop
