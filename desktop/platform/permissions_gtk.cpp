// What pages may ask of the user beyond the page itself. The app origin's
// top-level document may ask to show notifications: the first request puts a
// bar above the page that asks the user, the answer is kept per origin
// across runs, and allowed notifications go to the desktop through the
// application, a click bringing their window forward. It may read the
// clipboard after the user's input, without a prompt. Every other
// permission request (camera, microphone, location, MIDI, pointer lock, ...)
// is denied. All on the main thread.
//
// WebKit's requests do not say which document asked, so they are judged by
// the window's committed top-level document: a request while it is another
// origin's is denied without asking.

#include "desktop/platform/application_gtk_impl.hpp"

#include <string>

namespace orvix::platform {
namespace {

constexpr char const* kPermissionAction = "permission";
constexpr char const* kNotificationAction = "notification-clicked";

// The origin of the window's committed top-level document when it is the
// app's, the one origin that may ask; nothing otherwise.
std::optional<std::string> asking_app_origin(WindowData const* window)
{
    auto const& target = window->impl->options.navigation_target;
    auto const committed = url::Url::parse(window->committed_uri);
    if (!target || !committed || committed->origin().is_opaque() || committed->origin() != target->url.origin()) {
        return std::nullopt;
    }
    return committed->origin().serialize();
}

void hide_prompt(WindowData* window)
{
    window->pending_permission.reset();
    gtk_widget_hide(window->prompt);
}

// The user's answer, from the bar's buttons or the window's action.
void on_permission_answer(GSimpleAction* /*action*/, GVariant* parameter, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (!window->pending_permission) {
        return;
    }
    std::string_view const choice = g_variant_get_string(parameter, nullptr);
    auto const answer = choice == "allow" ? PermissionAnswer::Allow : PermissionAnswer::Block;
    auto* request = window->pending_permission.get();
    if (answer == PermissionAnswer::Allow) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    if (auto const origin = asking_app_origin(window)) {
        if (auto const kept = window->impl->permissions.remember_notifications(*origin, answer); !kept) {
            g_warning("the answer to the notification prompt is kept for this run only: %s", kept.error().c_str());
        }
        g_debug("notification permission for %s: %s", origin->c_str(), choice == "allow" ? "allowed" : "blocked");
    }
    hide_prompt(window);
}

gboolean on_permission_request(WebKitWebView* /*view*/, WebKitPermissionRequest* request, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    // Reading the clipboard, which WebKit asks about only after an input of
    // the user's: the app's own Paste. No prompt: the user just asked for it,
    // and no document but the app's top-level one can ask (frame_guard.js).
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && asking_app_origin(window)) {
        g_debug("clipboard read allowed");
        webkit_permission_request_allow(request);
        return TRUE;
    }
    auto const origin = WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) ? asking_app_origin(window) : std::nullopt;
    if (!origin) {
        g_debug("permission request denied: %s", G_OBJECT_TYPE_NAME(request));
        webkit_permission_request_deny(request);
        return TRUE;
    }
    if (auto const kept = window->impl->permissions.notifications(*origin)) {
        if (*kept == PermissionAnswer::Allow) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    }
    // One question at a time: an earlier request that is still waiting is denied.
    if (window->pending_permission) {
        webkit_permission_request_deny(window->pending_permission.get());
    }
    window->pending_permission.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    auto const text = *origin + " wants to show notifications.";
    gtk_label_set_text(GTK_LABEL(window->prompt_text), text.c_str());
    gtk_widget_show(window->prompt);
    g_debug("notification permission prompt for %s", origin->c_str());
    return TRUE;
}

// A question asked by the document that the window leaves is withdrawn with it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    auto const* uri = webkit_web_view_get_uri(view);
    window->committed_uri = uri != nullptr ? uri : "";
    if (window->pending_permission) {
        webkit_permission_request_deny(window->pending_permission.get());
        hide_prompt(window);
    }
}

std::string desktop_id(WindowData const* window, std::uint64_t id)
{
    return "notification-" + window->label + "-" + std::to_string(id);
}

void on_notification_closed(WebKitNotification* notification, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    auto const id = webkit_notification_get_id(notification);
    g_application_withdraw_notification(G_APPLICATION(window->impl->application.get()), desktop_id(window, id).c_str());
    g_signal_handlers_disconnect_by_data(notification, window);
    window->notifications.erase(id);
}

gboolean on_show_notification(WebKitWebView* /*view*/, WebKitNotification* notification, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    auto const id = webkit_notification_get_id(notification);
    auto const desktop = adopt(g_notification_new(webkit_notification_get_title(notification)));
    if (auto const* body = webkit_notification_get_body(notification); body != nullptr && *body != '\0') {
        g_notification_set_body(desktop.get(), body);
    }
    auto const detailed = std::string("app.") + kNotificationAction;
    g_notification_set_default_action_and_target_value(
        desktop.get(), detailed.c_str(), g_variant_new("(st)", window->label.c_str(), id));
    if (!window->notifications.contains(id)) {
        window->notifications.emplace(id, WEBKIT_NOTIFICATION(g_object_ref(notification)));
        g_signal_connect(notification, "closed", G_CALLBACK(on_notification_closed), window);
    }
    g_application_send_notification(
        G_APPLICATION(window->impl->application.get()), desktop_id(window, id).c_str(), desktop.get());
    g_debug("notification %" G_GUINT64_FORMAT " shown: %s", id, webkit_notification_get_title(notification));
    return TRUE;
}

// A click on a notification brings its window forward and tells the page.
void on_notification_clicked(GSimpleAction* /*action*/, GVariant* parameter, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    char const* label = nullptr;
    std::uint64_t id = 0;
    g_variant_get(parameter, "(&st)", &label, &id);
    auto* window = impl->find_window(label);
    if (window == nullptr) {
        return;
    }
    gtk_window_present(GTK_WINDOW(window->window));
    auto const found = window->notifications.find(id);
    if (found != window->notifications.end()) {
        auto const notification = std::move(found->second);
        window->notifications.erase(found);
        g_signal_handlers_disconnect_by_data(notification.get(), window);
        webkit_notification_clicked(notification.get());
    }
}

GtkWidget* new_prompt(WindowData* window)
{
    auto* bar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_QUESTION);
    window->prompt_text = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(window->prompt_text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(window->prompt_text), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), window->prompt_text);
    auto const add_button = [bar](char const* text, char const* choice) {
        auto* button = gtk_button_new_with_mnemonic(text);
        auto const detailed = std::string("win.") + kPermissionAction + "::" + choice;
        gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(button), detailed.c_str());
        gtk_info_bar_add_action_widget(GTK_INFO_BAR(bar), button, GTK_RESPONSE_NONE);
    };
    add_button("_Block", "block");
    add_button("_Allow", "allow");
    gtk_widget_show_all(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar)));
    gtk_widget_show_all(gtk_info_bar_get_action_area(GTK_INFO_BAR(bar)));
    gtk_widget_set_no_show_all(bar, TRUE);
    return bar;
}

// A GList of WebKit security origins that frees itself, for the web context.
class OriginList {
public:
    explicit OriginList(std::vector<std::string> const& origins)
    {
        for (auto const& origin : origins) {
            m_list = g_list_prepend(m_list, webkit_security_origin_new_for_uri(origin.c_str()));
        }
    }
    OriginList(OriginList const&) = delete;
    OriginList& operator=(OriginList const&) = delete;
    OriginList(OriginList&&) = delete;
    OriginList& operator=(OriginList&&) = delete;
    ~OriginList()
    {
        g_list_free_full(
            m_list, [](gpointer origin) { webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin)); });
    }

    GList* get() const { return m_list; }

private:
    GList* m_list = nullptr;
};

} // namespace

void set_up_permissions(Application::Impl* impl, WebKitWebContext* context)
{
    // Pages learn the kept answers from Notification.permission without asking again.
    OriginList const allowed(impl->permissions.notification_origins(PermissionAnswer::Allow));
    OriginList const blocked(impl->permissions.notification_origins(PermissionAnswer::Block));
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), blocked.get());
}

void install_notification_action(Application::Impl* impl)
{
    auto const action = adopt(g_simple_action_new(kNotificationAction, G_VARIANT_TYPE("(st)")));
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_notification_clicked), impl);
    g_action_map_add_action(G_ACTION_MAP(impl->application.get()), G_ACTION(action.get()));
}

void attach_permissions(WindowData* window, GtkWidget* container)
{
    window->prompt = new_prompt(window);
    gtk_box_pack_start(GTK_BOX(container), window->prompt, FALSE, FALSE, 0);
    auto const answer = adopt(g_simple_action_new(kPermissionAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(answer.get(), "activate", G_CALLBACK(on_permission_answer), window);
    g_action_map_add_action(G_ACTION_MAP(window->window), G_ACTION(answer.get()));
    g_signal_connect(window->view, "permission-request", G_CALLBACK(on_permission_request), window);
    g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), window);
    g_signal_connect(window->view, "show-notification", G_CALLBACK(on_show_notification), window);
}

void detach_permissions(WindowData* window)
{
    if (window->pending_permission) {
        webkit_permission_request_deny(window->pending_permission.get());
        window->pending_permission.reset();
    }
    auto* application = G_APPLICATION(window->impl->application.get());
    for (auto const& [id, notification] : window->notifications) {
        g_signal_handlers_disconnect_by_data(notification.get(), window);
        g_application_withdraw_notification(application, desktop_id(window, id).c_str());
    }
    window->notifications.clear();
}

} // namespace orvix::platform
