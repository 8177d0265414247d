// Closing windows as a browser closes its tabs: through WebKit, so that a page
// with unsaved work may ask the user, with its "beforeunload" handler, whether
// to leave. The window manager's close button, Close Window and Quit ask the
// page; the window goes only when WebKit says the page has closed. (WebKit
// itself closes at once a page the user never interacted with, and one that
// does not answer within its own short limit.) Quit asks the windows one at a
// time, the focused one first, and ends at the first that the user keeps.
// The question is a GTK dialog over the window, so that the shell learns the
// answer; it also asks when the page is about to be left for another (reload,
// Reconnect, a deep link). All on the main thread.

#include "desktop/src/platform/application_gtk_impl.hpp"

#include <string>

namespace orvix::platform {
namespace {

// The texts of WebKit's own question.
constexpr char const* kLeaveQuestion = "Are you sure you want to leave this page?";
constexpr char const* kStay = "Stay on Page";
constexpr char const* kLeave = "Leave Page";

// Asks the next window of a quit to close, or ends the application when none is left.
void ask_next_window(Application::Impl* impl)
{
    while (!impl->quit_queue.empty()) {
        auto const label = impl->quit_queue.front();
        impl->quit_queue.pop_front();
        if (auto* window = impl->find_window(label)) {
            webkit_web_view_try_close(window->view);
            return;
        }
    }
    if (impl->quitting) {
        impl->quitting = false;
        g_application_quit(G_APPLICATION(impl->application.get()));
    }
}

// The window manager's close button and Close Window: the page decides.
gboolean on_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    if (window->page_closed) {
        return FALSE;
    }
    webkit_web_view_try_close(window->view);
    return TRUE;
}

// The page has closed: the window goes, and a quit goes on to the next one.
void on_view_close(WebKitWebView* /*view*/, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    auto* impl = window->impl;
    g_debug("page of %s closed", window->label.c_str());
    window->page_closed = true;
    // The window's entry ends with it.
    gtk_widget_destroy(window->window);
    if (impl->quitting) {
        ask_next_window(impl);
    }
}

// One question about leaving a page, until the user answers it or its window goes.
struct LeaveQuestion {
    Application::Impl* impl = nullptr;
    WebKitScriptDialog* dialog = nullptr;
    bool answered = false;
};

void answer(LeaveQuestion* question, bool leave)
{
    if (question->answered) {
        return;
    }
    question->answered = true;
    g_debug("leave question answered: %s", leave ? "leave" : "stay");
    webkit_script_dialog_confirm_set_confirmed(question->dialog, leave ? TRUE : FALSE);
    webkit_script_dialog_close(question->dialog);
    webkit_script_dialog_unref(question->dialog);
    // The user kept the page: a quit ends here, with this window and the rest open.
    if (!leave) {
        question->impl->quitting = false;
        question->impl->quit_queue.clear();
    }
}

gboolean on_script_dialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog, gpointer data)
{
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        return FALSE;
    }
    auto* window = static_cast<ShellWindow*>(data);
    auto* question = new LeaveQuestion { window->impl, webkit_script_dialog_ref(dialog) };
    auto* message = gtk_message_dialog_new(GTK_WINDOW(window->window), GTK_DIALOG_DESTROY_WITH_PARENT,
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kLeaveQuestion);
    gtk_window_set_modal(GTK_WINDOW(message), TRUE);
    // A title, for the window manager's list and for screen readers.
    gtk_window_set_title(GTK_WINDOW(message), kLeave);
    g_debug("leave question for %s", window->label.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(message), kStay, GTK_RESPONSE_CANCEL, kLeave, GTK_RESPONSE_ACCEPT, nullptr);
    // As in WebKit's own question, Enter leaves and Escape stays.
    gtk_dialog_set_default_response(GTK_DIALOG(message), GTK_RESPONSE_ACCEPT);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(message), GTK_RESPONSE_ACCEPT));
    g_signal_connect(message, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer user_data) {
        answer(static_cast<LeaveQuestion*>(user_data), response == GTK_RESPONSE_ACCEPT);
        gtk_widget_destroy(GTK_WIDGET(shown));
    }),
        question);
    // A question whose window goes unanswered keeps the page.
    g_signal_connect(message, "destroy", G_CALLBACK(+[](GtkWidget* /*shown*/, gpointer user_data) {
        auto* asked = static_cast<LeaveQuestion*>(user_data);
        answer(asked, false);
        delete asked;
    }),
        question);
    gtk_window_present(GTK_WINDOW(message));
    return TRUE;
}

} // namespace

void close_through_page(ShellWindow* window)
{
    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete_event), window);
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window);
    g_signal_connect(window->view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

void quit_asking_windows(Application::Impl* impl)
{
    if (impl->quitting) {
        return;
    }
    impl->quit_queue.clear();
    // The window with the input focus, else the one the user used last.
    auto* active = GTK_WIDGET(gtk_application_get_active_window(impl->application.get()));
    for (auto const& [label, window] : impl->windows) {
        if (gtk_window_is_active(GTK_WINDOW(window->window)) != FALSE) {
            active = window->window;
        }
    }
    for (auto const& [label, window] : impl->windows) {
        if (window->window == active) {
            impl->quit_queue.push_front(label);
        } else {
            impl->quit_queue.push_back(label);
        }
    }
    impl->quitting = true;
    ask_next_window(impl);
}

} // namespace orvix::platform
