/*
 * Brings a web view back after its web process ends by loading the start URL again, with a growing
 * delay when crashes repeat soon after a restart. The constructor connects the view's termination
 * signal to process_ended. The destructor removes a pending timer and disconnects the handler, so
 * neither calls back into a destroyed object.
 */
#include "desktop/src/platform/crash_restart_gtk.hpp"

#include <algorithm>
#include <utility>

namespace orvix::platform {
namespace {

constexpr auto kStableAfter = std::chrono::seconds(10);
constexpr auto kFirstBackoff = std::chrono::seconds(1);
constexpr auto kMaxBackoff = std::chrono::seconds(60);

void on_web_process_terminated(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason /*reason*/, gpointer data)
{
    static_cast<CrashRestart*>(data)->process_ended();
}

} // namespace

CrashRestart::CrashRestart(WebKitWebView* view, std::string start_url)
    : m_view(view)
    , m_start_url(std::move(start_url))
{
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

CrashRestart::~CrashRestart()
{
    if (m_timer != 0) {
        g_source_remove(m_timer);
    }
    g_signal_handlers_disconnect_by_data(m_view, this);
}

void CrashRestart::restart()
{
    m_last_restart = std::chrono::steady_clock::now();
    webkit_web_view_load_uri(m_view, m_start_url.c_str());
}

void CrashRestart::process_ended()
{
    // A restart is already scheduled; further terminations before it fires add nothing.
    if (m_timer != 0) {
        return;
    }
    auto const now = std::chrono::steady_clock::now();
    // The first termination, or one at least ten seconds after the last restart, counts as stable.
    bool const stable
        = m_last_restart == std::chrono::steady_clock::time_point {} || now - m_last_restart >= kStableAfter;
    // A stable termination resets the delay to zero and restarts at once; otherwise the delay
    // doubles within one to sixty seconds: 0 becomes 1 s, then 2, 4, 8, up to 60 s.
    m_delay = stable ? std::chrono::milliseconds(0)
                     : std::clamp<std::chrono::milliseconds>(m_delay * 2, kFirstBackoff, kMaxBackoff);
    if (m_delay.count() == 0) {
        restart();
        return;
    }
    m_timer = g_timeout_add(
        static_cast<guint>(m_delay.count()),
        +[](gpointer data) -> gboolean {
            auto* waiting = static_cast<CrashRestart*>(data);
            // Cleared before restarting, so that the next termination can schedule a new timer.
            waiting->m_timer = 0;
            waiting->restart();
            return G_SOURCE_REMOVE;
        },
        this);
}

} // namespace orvix::platform
