#pragma once

// A window's way back after its web process ended (a crash, memory, a kill):
// the window loads its first page again, the loader, which reconnects to the
// app. A process that ends again soon after a restart waits before the next
// one, twice as long each time up to a cap, so that a page that crashes its
// process at once does not restart it in a tight loop.
//
// Threads: the main thread. A window owns its CrashRestart, which ends with
// the window's entry in the registry and takes its pending restart and its
// signal with it.

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

class CrashRestart {
public:
    // Watches the view, whose first page is start_url; the view outlives it.
    CrashRestart(WebKitWebView* view, std::string start_url);
    CrashRestart(CrashRestart const&) = delete;
    CrashRestart& operator=(CrashRestart const&) = delete;
    CrashRestart(CrashRestart&&) = delete;
    CrashRestart& operator=(CrashRestart&&) = delete;
    ~CrashRestart();

    // The web process ended: restart now, or after the back-off.
    void process_ended();

private:
    void restart();

    WebKitWebView* m_view;
    std::string m_start_url;
    // When the last restart began, how long the next one waits, and the
    // pending one's timer (0 when none).
    std::chrono::steady_clock::time_point m_last_restart;
    std::chrono::milliseconds m_delay { 0 };
    guint m_timer = 0;
};

} // namespace orvix::platform
