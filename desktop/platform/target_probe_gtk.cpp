// The loader's probe: the loader goes to its target directly, and the
// platform watches that navigation. The target counts as up as soon as its
// origin answers at all (a response head of any status and with any headers,
// or a redirect), and as down when the load fails before that (the host name
// does not resolve, the connection is refused or unreachable, TLS fails) or
// when no answer arrives within the probe's time limit. Then the load ends
// without an error page, the loader stays the window's document, and the
// platform dispatches the unreachable event at it, so that it shows the
// offline state and tries again later. All on the main thread.

#include "core/src/navigation/asset_origin.hpp"
#include "desktop/platform/application_gtk_impl.hpp"

#include <string>
#include <string_view>

namespace orvix::platform {
namespace {

bool is_loader(std::string_view uri) { return uri.starts_with(navigation::kLoaderUrl); }

bool is_web(std::string_view uri) { return uri.starts_with("http://") || uri.starts_with("https://"); }

void stop_timer(WindowData* window)
{
    if (window->probe_timer != 0) {
        g_source_remove(window->probe_timer);
        window->probe_timer = 0;
    }
}

// The origin answered: from here on the load is the app's, and whatever
// happens to it happens as to any page.
void answered(WindowData* window)
{
    stop_timer(window);
    window->probe = TargetProbe::None;
}

// The target did not answer: the loader, still the window's document, hears so.
void unreachable(WindowData* window)
{
    stop_timer(window);
    window->probe = TargetProbe::None;
    auto const script = "dispatchEvent(new Event(\"" + std::string(navigation::kLoaderUnreachableEvent) + "\"));";
    webkit_web_view_evaluate_javascript(
        window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_time_limit(gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    window->probe_timer = 0;
    // A cancelled load shows no error page; if WebKit reports it later, the
    // probe is over by then.
    webkit_web_view_stop_loading(window->view);
    if (window->probe == TargetProbe::Waiting) {
        unreachable(window);
    }
    return G_SOURCE_REMOVE;
}

// The probe starts when the loader asks to go to the web, and ends when the
// target's origin answers: the response head of the main document, or a
// redirect. (The view's URI cannot tell when the probe starts: WebKit may
// still name the loader when the new load starts.)
gboolean on_decide_policy(
    WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (is_loader(window->committed_uri) && uri != nullptr && is_web(uri)) {
            stop_timer(window);
            window->probe = TargetProbe::Waiting;
            window->probe_timer
                = g_timeout_add(static_cast<guint>(navigation::kLoaderProbeTimeLimit.count()), on_time_limit, window);
        }
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && window->probe == TargetProbe::Waiting
        && webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))
            != FALSE) {
        answered(window);
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (window->probe != TargetProbe::Waiting) {
        return;
    }
    // A redirect is an answer; so is a document that commits other than the
    // loader (the permission code has recorded it by now).
    if (event == WEBKIT_LOAD_REDIRECTED || (event == WEBKIT_LOAD_COMMITTED && !is_loader(window->committed_uri))) {
        answered(window);
    }
}

gboolean on_load_failed(
    WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*failing_uri*/, GError* /*error*/, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (window->probe != TargetProbe::Waiting) {
        return FALSE;
    }
    unreachable(window);
    // Handled: no error page, the loader stays.
    return TRUE;
}

} // namespace

void watch_target_probe(WindowData* window)
{
    // Before the navigation signals, whose decision handler may end the
    // signal's emission: a response head counts here whatever they decide.
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->view, "load-failed", G_CALLBACK(on_load_failed), window);
}

void end_target_probe(WindowData* window) { stop_timer(window); }

} // namespace orvix::platform
