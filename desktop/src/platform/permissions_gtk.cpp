/*
 * Turns the web view's permission requests and notifications into a question bar above the page
 * and into desktop notifications sent through the application. WebKit's signals reach
 * PermissionPrompt through the free callbacks, which cast their user data back to the prompt, and
 * the bar's Block and Allow buttons fire the window's "permission" action, whose handler calls
 * answer. At most one request is held in m_pending; it is denied when a newer one arrives, when a
 * new document commits, or when the prompt is destroyed. Each shown notification is held by
 * reference in m_notifications under its WebKit id until it closes or is clicked. A click comes
 * back through the application-wide action that install_notification_action adds, which finds the
 * window by its label.
 */
#include "desktop/src/platform/permissions_gtk.hpp"

#include "desktop/src/platform/application_gtk_impl.hpp"

#include <string>

namespace orvix::platform {
namespace {

// Name of the window action behind the bar's buttons; they target it as "win.permission::allow" or
// "::block", and the destructor looks it up by this name.
constexpr char const* kPermissionAction = "permission";
// Name of the application action that each desktop notification's default action targets, with a
// (window label, id) tuple.
constexpr char const* kNotificationAction = "notification-clicked";

// Returning TRUE stops further handlers, WebKit's default among them; request always returns true.
gboolean on_permission_request(WebKitWebView* /*view*/, WebKitPermissionRequest* request, gpointer data)
{
    return static_cast<PermissionPrompt*>(data)->request(request) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data)
{
    // Only the commit of a new document withdraws a waiting question; the other load events are
    // ignored.
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<PermissionPrompt*>(data)->document_committed();
    }
}

gboolean on_show_notification(WebKitWebView* /*view*/, WebKitNotification* notification, gpointer data)
{
    static_cast<PermissionPrompt*>(data)->show(notification);
    // TRUE marks the notification as handled here, so no other handler displays it as well.
    return TRUE;
}

void on_notification_closed(WebKitNotification* notification, gpointer data)
{
    static_cast<PermissionPrompt*>(data)->closed(notification);
}

// A click on a notification, through the application's action.
void on_notification_clicked(GSimpleAction* /*action*/, GVariant* parameter, gpointer data)
{
    // The action belongs to the application, so data is the application's Impl rather than a
    // prompt, and the window is found by the label in the target.
    auto* impl = static_cast<Application::Impl*>(data);
    char const* label = nullptr;
    std::uint64_t id = 0;
    // "&s" borrows the label from the variant, so it is valid only while parameter lives, which
    // covers this call.
    g_variant_get(parameter, "(&st)", &label, &id);
    // A window closed since the notification was sent is no longer found, and the click is
    // dropped.
    if (auto* window = impl->find_window(label)) {
        window->permissions->clicked(id);
    }
}

// The origins as a list of WebKit security origins, for the web context.
GListPtr<WebKitSecurityOrigin> origin_list(std::vector<std::string> const& origins)
{
    GListPtr<WebKitSecurityOrigin> list;
    for (auto const& origin : origins) {
        // Prepending builds the list in the reverse order of origins; adopt gives the list
        // ownership of each new origin.
        list.prepend(adopt(webkit_security_origin_new_for_uri(origin.c_str())));
    }
    return list;
}

} // namespace

PermissionPrompt::PermissionPrompt(ShellWindow& window, GtkWidget* container)
    : m_window(window)
    , m_prompt(gtk_info_bar_new())
    , m_text(gtk_label_new(nullptr))
{
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_prompt), GTK_MESSAGE_QUESTION);
    // Wrapping keeps a long origin in the question from widening the window.
    gtk_label_set_line_wrap(GTK_LABEL(m_text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_text), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_prompt))), m_text);
    // Each button fires win.permission with its choice as the string target; the response id goes
    // unused because the answer arrives through the action.
    auto const add_button = [this](char const* text, char const* choice) {
        auto* button = gtk_button_new_with_mnemonic(text);
        auto const detailed = std::string("win.") + kPermissionAction + "::" + choice;
        gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(button), detailed.c_str());
        gtk_info_bar_add_action_widget(GTK_INFO_BAR(m_prompt), button, GTK_RESPONSE_NONE);
    };
    add_button("_Block", "block");
    add_button("_Allow", "allow");
    // The children are shown now, but the bar itself is no-show-all, so a show_all on the window
    // leaves it hidden until request shows it.
    gtk_widget_show_all(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_prompt)));
    gtk_widget_show_all(gtk_info_bar_get_action_area(GTK_INFO_BAR(m_prompt)));
    gtk_widget_set_no_show_all(m_prompt, TRUE);
    gtk_box_pack_start(GTK_BOX(container), m_prompt, FALSE, FALSE, 0);

    // The string parameter type matches the "::allow" and "::block" targets the buttons carry.
    auto const answer = adopt(g_simple_action_new(kPermissionAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(answer.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
        static_cast<PermissionPrompt*>(data)->answer(g_variant_get_string(parameter, nullptr));
    }),
        this);
    // Adding the action to the window's map is what lets the buttons' "win." prefix resolve.
    g_action_map_add_action(G_ACTION_MAP(m_window.window), G_ACTION(answer.get()));
    g_signal_connect(m_window.view, "permission-request", G_CALLBACK(on_permission_request), this);
    g_signal_connect(m_window.view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_window.view, "show-notification", G_CALLBACK(on_show_notification), this);
}

PermissionPrompt::~PermissionPrompt()
{
    // A question still waiting is denied so that WebKit gets an answer before the prompt goes.
    if (m_pending) {
        webkit_permission_request_deny(m_pending.get());
    }
    auto* application = G_APPLICATION(m_window.impl->application.get());
    // Each tracked notification loses its closed handler and is withdrawn from the desktop; the
    // references themselves go with the map.
    for (auto const& [id, notification] : m_notifications) {
        g_signal_handlers_disconnect_by_data(notification.get(), this);
        g_application_withdraw_notification(application, desktop_id(id).c_str());
    }
    g_signal_handlers_disconnect_by_data(m_window.view, this);
    // The action stays in the window's map, so its activate handler pointing at this object is
    // disconnected.
    if (auto* action = g_action_map_lookup_action(G_ACTION_MAP(m_window.window), kPermissionAction)) {
        g_signal_handlers_disconnect_by_data(action, this);
    }
}

std::optional<std::string> PermissionPrompt::asking_app_origin() const
{
    auto const& target = m_window.impl->options.navigation_target;
    auto const committed = url::Url::parse(m_window.committed_uri);
    // The origin is given only when a navigation target is configured, the committed URI parses,
    // its origin is not opaque and it equals the target's origin.
    if (!target || !committed || committed->origin().is_opaque() || committed->origin() != target->url.origin()) {
        return std::nullopt;
    }
    return committed->origin().serialize();
}

void PermissionPrompt::hide()
{
    // Only drops the reference and hides the bar; callers allow or deny the request before calling
    // it.
    m_pending.reset();
    gtk_widget_hide(m_prompt);
}

void PermissionPrompt::answer(std::string_view choice)
{
    // A button press with nothing waiting, such as after the document changed, is ignored.
    if (!m_pending) {
        return;
    }
    // Any choice other than "allow" counts as Block.
    auto const answer = choice == "allow" ? PermissionAnswer::Allow : PermissionAnswer::Block;
    if (answer == PermissionAnswer::Allow) {
        webkit_permission_request_allow(m_pending.get());
    } else {
        webkit_permission_request_deny(m_pending.get());
    }
    // The answer is stored only while the app origin is still committed; a failure to store is
    // logged, and the request has been answered either way.
    if (auto const origin = asking_app_origin()) {
        if (auto const kept = m_window.impl->permissions.remember_notifications(*origin, answer); !kept) {
            g_warning("the answer to the notification prompt is kept for this run only: %s", kept.error().c_str());
        }
        g_debug("notification permission for %s: %s", origin->c_str(), choice == "allow" ? "allowed" : "blocked");
    }
    hide();
}

bool PermissionPrompt::request(WebKitPermissionRequest* request)
{
    // Reading the clipboard, which WebKit asks about only after an input of
    // the user's: the app's own Paste. No prompt: the user just asked for it,
    // and no document but the app's top-level one can ask (frame_guard.js).
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && asking_app_origin()) {
        g_debug("clipboard read allowed");
        webkit_permission_request_allow(request);
        return true;
    }
    // Only notification requests go further, and only while the app origin is committed; any other
    // kind, or any request under another origin, is denied.
    auto const origin = WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ? asking_app_origin() : std::nullopt;
    if (!origin) {
        g_debug("permission request denied: %s", G_OBJECT_TYPE_NAME(request));
        webkit_permission_request_deny(request);
        return true;
    }
    // A kept answer is applied at once, without showing the bar.
    if (auto const kept = m_window.impl->permissions.notifications(*origin)) {
        if (*kept == PermissionAnswer::Allow) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return true;
    }
    // One question at a time: an earlier request that is still waiting is denied.
    if (m_pending) {
        webkit_permission_request_deny(m_pending.get());
    }
    // A reference is taken because the request must outlive this signal until the user answers.
    m_pending.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    auto const text = *origin + " wants to show notifications.";
    gtk_label_set_text(GTK_LABEL(m_text), text.c_str());
    // The bar is named by its question, not by its kind ("Question").
    atk_object_set_name(gtk_widget_get_accessible(m_prompt), text.c_str());
    gtk_widget_show(m_prompt);
    g_debug("notification permission prompt for %s", origin->c_str());
    return true;
}

// A question asked by the document that the window leaves is withdrawn with it.
void PermissionPrompt::document_committed()
{
    if (m_pending) {
        // Denial comes before hide, since hide only drops the reference.
        webkit_permission_request_deny(m_pending.get());
        hide();
    }
}

std::string PermissionPrompt::desktop_id(std::uint64_t id) const
{
    // Label and id together keep desktop ids apart across windows: label "main" and id 7 give
    // "notification-main-7"; sending again under the same id replaces the desktop notification.
    return "notification-" + m_window.label + "-" + std::to_string(id);
}

void PermissionPrompt::closed(WebKitNotification* notification)
{
    // The notification is withdrawn, disconnected and forgotten, and erasing it drops the
    // reference held in the map.
    auto const id = webkit_notification_get_id(notification);
    g_application_withdraw_notification(G_APPLICATION(m_window.impl->application.get()), desktop_id(id).c_str());
    g_signal_handlers_disconnect_by_data(notification, this);
    m_notifications.erase(id);
}

void PermissionPrompt::show(WebKitNotification* notification)
{
    auto const id = webkit_notification_get_id(notification);
    auto const desktop = adopt(g_notification_new(webkit_notification_get_title(notification)));
    // A null or empty body is left unset rather than sent as empty text.
    if (auto const* body = webkit_notification_get_body(notification); body != nullptr && *body != '\0') {
        g_notification_set_body(desktop.get(), body);
    }
    auto const detailed = std::string("app.") + kNotificationAction;
    // Clicking the desktop notification activates the application action with (window label, id),
    // which on_notification_clicked routes back to this window's clicked.
    g_notification_set_default_action_and_target_value(
        desktop.get(), detailed.c_str(), g_variant_new("(st)", m_window.label.c_str(), id));
    // A repeated show of the same id keeps the first reference and handler, so closed is connected
    // once per id, while the desktop notification is still resent.
    if (!m_notifications.contains(id)) {
        m_notifications.emplace(id, WEBKIT_NOTIFICATION(g_object_ref(notification)));
        g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), this);
    }
    g_application_send_notification(
        G_APPLICATION(m_window.impl->application.get()), desktop_id(id).c_str(), desktop.get());
    g_debug("notification %" G_GUINT64_FORMAT " shown: %s", id, webkit_notification_get_title(notification));
}

void PermissionPrompt::clicked(std::uint64_t id)
{
    // The window comes forward even when the id is no longer tracked.
    gtk_window_present(GTK_WINDOW(m_window.window));
    auto const found = m_notifications.find(id);
    if (found != m_notifications.end()) {
        // The entry is moved out, erased and disconnected before WebKit hears of the click; the
        // local copy keeps the notification alive for that call.
        auto const notification = std::move(found->second);
        m_notifications.erase(found);
        g_signal_handlers_disconnect_by_data(notification.get(), this);
        webkit_notification_clicked(notification.get());
    }
}

void set_up_permissions(Application::Impl* impl, WebKitWebContext* context)
{
    // Pages learn the kept answers from Notification.permission without asking again.
    auto const allowed = origin_list(impl->permissions.notification_origins(PermissionAnswer::Allow));
    auto const blocked = origin_list(impl->permissions.notification_origins(PermissionAnswer::Block));
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), blocked.get());
}

void install_notification_action(Application::Impl* impl)
{
    // The parameter type "(st)" matches the target that show builds: window label, then
    // notification id.
    auto const action = adopt(g_simple_action_new(kNotificationAction, G_VARIANT_TYPE("(st)")));
    // Impl is passed as data, which on_notification_clicked casts back.
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_notification_clicked), impl);
    g_action_map_add_action(G_ACTION_MAP(impl->application.get()), G_ACTION(action.get()));
}

} // namespace orvix::platform
