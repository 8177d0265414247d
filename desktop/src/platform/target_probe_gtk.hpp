#pragma once

// The loader's probe: the loader goes to its target directly, and the
// platform watches that navigation. The target counts as up as soon as its
// origin answers at all (a response head of any status and with any headers,
// or a redirect), and as down when the load fails before that (the host name
// does not resolve, the connection is refused or unreachable, TLS fails) or
// when no answer arrives within the probe's time limit. Then the load ends
// without an error page, the loader stays the window's document, and the
// platform dispatches the unreachable event at it, so that it shows the
// offline state and tries again later.
//
// Threads: the main thread. A window owns its TargetProbe, which ends with
// the window's entry in the registry and takes its timer and signals with it.

#include <gtk/gtk.h>

#include <webkit2/webkit2.h>

namespace orvix::platform {

struct ShellWindow;

class TargetProbe {
public:
    // Watches the window's view. Connected before the navigation signals,
    // whose decision handler may end the signal's emission: a response head
    // counts here whatever they decide.
    explicit TargetProbe(ShellWindow& window);
    TargetProbe(TargetProbe const&) = delete;
    TargetProbe& operator=(TargetProbe const&) = delete;
    TargetProbe(TargetProbe&&) = delete;
    TargetProbe& operator=(TargetProbe&&) = delete;
    ~TargetProbe();

    // The view's signals, forwarded.
    void decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void load_changed(WebKitLoadEvent event);
    // True when the failed load was the probe's: no error page then.
    bool load_failed();
    void time_limit_reached();

private:
    void stop_timer();
    void answered();
    void unreachable();

    ShellWindow& m_window;
    // Whether the loader's navigation to its target has started and the
    // target's origin has not answered yet; the time limit's timer (0 when none).
    bool m_waiting = false;
    guint m_timer = 0;
};

} // namespace orvix::platform
