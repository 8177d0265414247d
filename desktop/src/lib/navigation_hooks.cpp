#include "desktop/src/lib/navigation_hooks.hpp"

#include "desktop/platform/open_external.hpp"
#include "desktop/src/lib/window.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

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
    return false;
}

bool request_new_window(
    platform::Application& app, navigation::ShellTarget const& target, url::Url const& url, platform::Handoff handoff)
{
    switch (target.decide(url)) {
    case navigation::NavigationDecision::Allow:
        try {
            // A window that cannot be built is dropped without a message.
            std::thread([&app, url] { [[maybe_unused]] auto const opened = open_window(app, url); }).detach();
        } catch (std::system_error const&) {
            std::fputs("failed to spawn thread\n", stderr);
            std::abort();
        }
        return false;
    case navigation::NavigationDecision::OpenExternal:
        if (handoff == platform::Handoff::Refused) {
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
