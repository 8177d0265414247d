// Where a window's navigations meet the application's hooks: the private
// scheme through which the web-process extension reports a refused
// main-frame navigation, and the view's policy, new-window and message
// signals. All on the main thread.

#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/navigation/refused_navigation.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/page_channel_messages.hpp"

#include <libsoup/soup.h>

namespace orvix::platform {
namespace {

// A main-frame navigation that the web process held back goes to the
// window's hook, which may hand it to the system; it stays refused.
void report_refused(ShellWindow const* window, std::string const& original)
{
    auto const url = url::Url::parse(original);
    if (window != nullptr && url && window->on_navigation) {
        static_cast<void>(window->on_navigation(*url));
    }
}

// Serves the private scheme of refused navigations: the load fails as
// cancelled, which shows no error page and leaves the current page in place.
void serve_refused(WebKitURISchemeRequest* request, gpointer data)
{
    auto const* impl = static_cast<Application::Impl const*>(data);
    if (auto const original
        = navigation::refused_navigation_original(webkit_uri_scheme_request_get_uri(request), impl->refused_key)) {
        report_refused(window_of(webkit_uri_scheme_request_get_web_view(request)), *original);
    }
    GErrorPtr const error(
        g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "navigation refused"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Schemes whose main-frame requests the web-process extension sees and
// decides on; WebKit cannot load the others (mailto, tel, ...) or loads them
// without a request we could hold back (file), so they get the hook here.
bool requested_through_web_process(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob" || scheme == "about"
        || scheme == navigation::kEmbeddedAssetScheme || scheme == navigation::kRefusedScheme;
}

// A URL of a scheme the webview cannot load goes to the window's hooks, which
// may have the system start another program for it (a mail client for
// mailto). WebKit does not say which frame asked, so the rule holds for
// every frame: only a navigation the user started. How often the system's
// handler starts at all is bounded for the whole process (open_external).
bool may_hand_off(WebKitNavigationAction* action) { return webkit_navigation_action_is_user_gesture(action) != FALSE; }

// A new window may go to the system's handler when a user's input event
// started it and no earlier request used that event: a frame's click handler
// that asks for a hundred windows gets one.
Handoff new_window_handoff(ShellWindow const* window, WebKitNavigationAction* action)
{
    bool const unused_input = window->input_events > window->input_events_at_handoff;
    return may_hand_off(action) && unused_input ? Handoff::Allowed : Handoff::Refused;
}

// Counts the input events that reach the page, before WebKit handles them.
gboolean on_input_event(GtkWidget* /*view*/, GdkEvent* /*event*/, gpointer data)
{
    ++static_cast<ShellWindow*>(data)->input_events;
    return FALSE;
}

// A response that WebKit would save rather than show: an attachment, or a
// type it cannot display.
bool would_download(WebKitResponsePolicyDecision* decision)
{
    if (webkit_response_policy_decision_is_mime_type_supported(decision) == FALSE) {
        return true;
    }
    auto* headers = webkit_uri_response_get_http_headers(webkit_response_policy_decision_get_response(decision));
    char* disposition = nullptr;
    if (headers == nullptr || soup_message_headers_get_content_disposition(headers, &disposition, nullptr) == FALSE) {
        return false;
    }
    GCharPtr const owned(disposition);
    return g_ascii_strcasecmp(owned.get(), "attachment") == 0;
}

gboolean on_decide_policy(
    WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto const url = url::Url::parse(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        if (url && requested_through_web_process(url->scheme())) {
            return FALSE;
        }
        // Never "use" what the webview cannot load: it would put an error page over the app.
        if (url && window->on_navigation && may_hand_off(action) && window->on_navigation(*url)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        bool const main_document
            = webkit_response_policy_decision_is_main_frame_main_resource(response_decision) != FALSE;
        // A frame of any origin could otherwise start downloads: a frame's
        // document that would become one is refused; the main frame's,
        // which the policy below has let in, may become one.
        if (would_download(response_decision)) {
            if (!main_document) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            auto const now = DownloadTickets::Clock::now();
            window->download_tickets.issue(
                webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision)), now);
            window->download_tickets.issue(
                webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision)), now);
        }
        // A safety net: the main document of a page the policy refuses is never shown.
        auto const& target = window->impl->options.navigation_target;
        if (!target || !main_document) {
            return FALSE;
        }
        auto const url = url::Url::parse(
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision)));
        if (!url || target->decide(*url) != navigation::NavigationDecision::Allow) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    // New-window requests go on to "create", which every one of them reaches.
    return FALSE;
}

// Every request for a new window ends here; answering with no web view
// means the webview opens none of its own.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A script that opens a window without a URL asks for about:blank.
    auto const url = url::Url::parse(uri == nullptr || *uri == '\0' ? "about:blank" : uri);
    if (url && window->on_new_window && window->on_new_window(*url, new_window_handoff(window, action))) {
        window->input_events_at_handoff = window->input_events;
    }
    return nullptr;
}

gboolean on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer data)
{
    std::string_view const name = webkit_user_message_get_name(message);
    bool const refused = name == navigation::kRefusedRedirectMessage;
    if (!refused && name != page_channel_messages::kDownloadLink) {
        return FALSE;
    }
    auto* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr || g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) == FALSE) {
        return TRUE;
    }
    auto* window = static_cast<ShellWindow*>(data);
    char const* url = g_variant_get_string(parameters, nullptr);
    if (refused) {
        report_refused(window, url);
    } else {
        window->download_tickets.issue(url, DownloadTickets::Clock::now());
    }
    return TRUE;
}

} // namespace

void register_refused_scheme(Application::Impl* impl, WebKitWebContext* context)
{
    std::string const scheme(navigation::kRefusedScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_refused, impl, nullptr);
}

void connect_navigation_signals(ShellWindow* window)
{
    g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), window);
    g_signal_connect(window->view, "create", G_CALLBACK(on_create), window);
    g_signal_connect(window->view, "user-message-received", G_CALLBACK(on_user_message), window);
    for (char const* signal : { "button-press-event", "key-press-event", "touch-event" }) {
        g_signal_connect(window->view, signal, G_CALLBACK(on_input_event), window);
    }
}

} // namespace orvix::platform
