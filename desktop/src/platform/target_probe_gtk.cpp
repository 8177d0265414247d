/*
 * Watches the view's navigation from the loader to a web URL and judges whether the target answers
 * in time. decide arms a timer and sets m_waiting when a navigation leaves a committed loader for
 * an http or https URL. A main-frame response, a redirect or a commit other than the loader calls
 * answered, which clears both. A failed load or the timer firing calls unreachable, which also
 * clears them and dispatches the loader's unreachable event by script.
 */
#include "desktop/src/platform/target_probe_gtk.hpp"

#include "core/src/navigation/embedded_asset_origin.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"

#include <string>
#include <string_view>

namespace orvix::platform {
namespace {

bool is_loader(std::string_view uri) { return uri.starts_with(navigation::kLoaderUrl); }

bool is_web(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

gboolean on_decide_policy(
    WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    static_cast<TargetProbe*>(data)->decide(decision, type);
    // FALSE lets the decision go on to later handlers; the probe only watches.
    return FALSE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data)
{
    static_cast<TargetProbe*>(data)->load_changed(event);
}

gboolean on_load_failed(
    WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*failing_uri*/, GError* /*error*/, gpointer data)
{
    // TRUE suppresses WebKit's error page for the probe's own failed load.
    return static_cast<TargetProbe*>(data)->load_failed() ? TRUE : FALSE;
}

} // namespace

TargetProbe::TargetProbe(ShellWindow& window)
    : m_window(window)
{
    g_signal_connect(m_window.view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_window.view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_window.view, "load-failed", G_CALLBACK(on_load_failed), this);
}

TargetProbe::~TargetProbe()
{
    stop_timer();
    g_signal_handlers_disconnect_by_data(m_window.view, this);
}

void TargetProbe::stop_timer()
{
    if (m_timer != 0) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
}

void TargetProbe::answered()
{
    stop_timer();
    m_waiting = false;
}

void TargetProbe::unreachable()
{
    stop_timer();
    m_waiting = false;
    // The event is dispatched on the page's global object, where the loader listens for it.
    auto const script = "dispatchEvent(new Event(\"" + std::string(navigation::kLoaderUnreachableEvent) + "\"));";
    webkit_web_view_evaluate_javascript(
        m_window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TargetProbe::time_limit_reached()
{
    // The timer ends by returning G_SOURCE_REMOVE, so its id is only cleared here, not removed
    // again.
    m_timer = 0;
    // A cancelled load shows no error page; if WebKit reports it later, the
    // probe is over by then.
    webkit_web_view_stop_loading(m_window.view);
    if (m_waiting) {
        unreachable();
    }
}

void TargetProbe::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Only a navigation that starts while the loader is committed and heads for http or https
        // is probed; a newer one restarts the timer.
        if (is_loader(m_window.committed_uri) && uri != nullptr && is_web(uri)) {
            stop_timer();
            m_waiting = true;
            // The time limit is given in milliseconds, as g_timeout_add takes it.
            m_timer = g_timeout_add(
                static_cast<guint>(navigation::kLoaderProbeTimeLimit.count()),
                +[](gpointer data) -> gboolean {
                    static_cast<TargetProbe*>(data)->time_limit_reached();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && m_waiting
        && webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))
            != FALSE) {
        // Any main-frame response head counts as an answer, whatever its status.
        answered();
    }
}

void TargetProbe::load_changed(WebKitLoadEvent event)
{
    // Loads outside a probe are left to WebKit.
    if (!m_waiting) {
        return;
    }
    // A redirect is an answer; so is a document that commits other than the
    // loader (the window has recorded it by now).
    if (event == WEBKIT_LOAD_REDIRECTED || (event == WEBKIT_LOAD_COMMITTED && !is_loader(m_window.committed_uri))) {
        answered();
    }
}

bool TargetProbe::load_failed()
{
    if (!m_waiting) {
        return false;
    }
    // The loader stays committed, and the event tells it the target is down.
    unreachable();
    // Handled: no error page, the loader stays.
    return true;
}

} // namespace orvix::platform
