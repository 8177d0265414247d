#pragma once

// What happens to a URL that a shell window is about to load or open.

namespace orvix::navigation {

enum class NavigationDecision {
    // The URL may load inside the shell window.
    Allow,
    // The URL goes to the system's default handler; the window does not load it.
    OpenExternal,
    // The URL is neither loaded nor handed on.
    Block,
};

} // namespace orvix::navigation
