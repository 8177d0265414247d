// The find bar below a window's page: Ctrl+F (when the page leaves the key
// alone) opens it with the focus in its entry; typing searches the page as
// the user types, Enter and the arrows go to the next and previous match,
// the count says how many there are, and Escape closes it and gives the
// focus back to the page. Built on WebKit's find controller. All on the main
// thread.

#include "desktop/platform/application_gtk_impl.hpp"

#include <array>
#include <string>

namespace orvix::platform {
namespace {

constexpr char const* kFindAction = "find";
// Enough for any count a user reads; WebKit stops counting there.
constexpr guint kMaxMatches = 1000;
// Search and count use the same options, so the count agrees with what is highlighted. Wrap-around
// takes "next" from the last match back to the first.
constexpr auto kFindOptions = static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE)
    | static_cast<guint32>(WEBKIT_FIND_OPTIONS_WRAP_AROUND);

// A view has one find controller, fetched afresh each time instead of being stored in WindowData.
WebKitFindController* controller(WindowData const* window) { return webkit_web_view_get_find_controller(window->view); }

void show_count(WindowData* window, std::string const& text)
{
    gtk_label_set_text(GTK_LABEL(window->find_count), text.c_str());
    g_debug("find bar: %s", text.empty() ? "(empty)" : text.c_str());
}

// GtkSearchEntry emits search-changed shortly after typing pauses. Clearing the entry ends the
// search, which removes the highlights, and empties the count. Any other text starts a highlighted
// search and a separate count, whose result arrives later through counted-matches.
void on_search_changed(GtkSearchEntry* entry, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    std::string const text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (text.empty()) {
        webkit_find_controller_search_finish(controller(window));
        show_count(window, "");
        return;
    }
    webkit_find_controller_search(controller(window), text.c_str(), kFindOptions, kMaxMatches);
    webkit_find_controller_count_matches(controller(window), text.c_str(), kFindOptions, kMaxMatches);
}

// WebKit stops at kMaxMatches, so a count beyond it is shown as a bound. For example, 1001 shows
// "More than 1000 matches", 1 shows "1 match", and 7 shows "7 matches".
void on_counted_matches(WebKitFindController* /*controller*/, guint count, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    if (count > kMaxMatches) {
        show_count(window, "More than " + std::to_string(kMaxMatches) + " matches");
    } else {
        show_count(window, count == 1 ? std::string("1 match") : std::to_string(count) + " matches");
    }
}

// Comes from the search, not the count, and overwrites whatever count was shown.
void on_failed_to_find(WebKitFindController* /*controller*/, gpointer data)
{
    show_count(static_cast<WindowData*>(data), "No matches");
}

// With an empty entry there is no search to step through, so nothing is asked of the controller.
void find_next(WindowData* window)
{
    if (gtk_entry_get_text_length(GTK_ENTRY(window->find_entry)) > 0) {
        webkit_find_controller_search_next(controller(window));
    }
}

void find_previous(WindowData* window)
{
    if (gtk_entry_get_text_length(GTK_ENTRY(window->find_entry)) > 0) {
        webkit_find_controller_search_previous(controller(window));
    }
}

// Ending the search clears the highlights. Focus goes back to the view so that keys reach the page
// again.
void close_find_bar(WindowData* window)
{
    webkit_find_controller_search_finish(controller(window));
    gtk_widget_hide(window->find_bar);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
    g_debug("find bar closed");
}

// Ctrl+F: opens the bar, or selects its text when it is open.
void on_find(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    gtk_widget_show(window->find_bar);
    gtk_widget_grab_focus(window->find_entry);
    // Selecting all of the old query lets typing replace it.
    gtk_editable_select_region(GTK_EDITABLE(window->find_entry), 0, -1);
    // Closing finished the earlier search, so reopening with text left in the entry runs it again
    // to restore the highlights and count.
    if (gtk_entry_get_text_length(GTK_ENTRY(window->find_entry)) > 0) {
        on_search_changed(GTK_SEARCH_ENTRY(window->find_entry), window);
    }
    g_debug("find bar opened");
}

// Shift+Enter goes back, as in browsers.
gboolean on_entry_key(GtkWidget* /*entry*/, GdkEventKey* event, gpointer data)
{
    auto* window = static_cast<WindowData*>(data);
    // Plain Enter returns FALSE and falls through to the entry's activate signal, which goes to
    // the next match.
    bool const enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    if (enter && (event->state & GDK_SHIFT_MASK) != 0) {
        find_previous(window);
        return TRUE;
    }
    return FALSE;
}

GtkWidget* icon_button(char const* icon, char const* tooltip)
{
    auto* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    // No relief: the buttons draw flat until hovered.
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    return button;
}

} // namespace

void attach_find_bar(WindowData* window, GtkWidget* container)
{
    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
    window->find_bar = bar;
    window->find_entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(window->find_entry), "Find in page");
    gtk_entry_set_width_chars(GTK_ENTRY(window->find_entry), 28);
    window->find_count = gtk_label_new(nullptr);
    auto* previous = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
    auto* next = icon_button("go-down-symbolic", "Next match (Enter)");
    auto* close = icon_button("window-close-symbolic", "Close (Escape)");
    gtk_box_pack_start(GTK_BOX(bar), window->find_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), window->find_count, FALSE, FALSE, 6);
    gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
    // show_all makes the children visible now; no_show_all then keeps a later show_all on the
    // window from revealing the bar. So the bar starts hidden, and gtk_widget_show alone brings it
    // up with its contents.
    gtk_widget_show_all(bar);
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_widget_hide(bar);
    // Packed at the container's end, after the page.
    gtk_box_pack_end(GTK_BOX(container), bar, FALSE, FALSE, 0);

    auto* find = controller(window);
    g_signal_connect(find, "counted-matches", G_CALLBACK(on_counted_matches), window);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_failed_to_find), window);
    g_signal_connect(window->find_entry, "search-changed", G_CALLBACK(on_search_changed), window);
    // The swapped connections pass window as the first argument, so find_next and the others get
    // their WindowData directly.
    g_signal_connect_swapped(window->find_entry, "activate", G_CALLBACK(find_next), window);
    g_signal_connect_swapped(window->find_entry, "next-match", G_CALLBACK(find_next), window);
    g_signal_connect_swapped(window->find_entry, "previous-match", G_CALLBACK(find_previous), window);
    // GtkSearchEntry emits stop-search on Escape.
    g_signal_connect_swapped(window->find_entry, "stop-search", G_CALLBACK(close_find_bar), window);
    g_signal_connect(window->find_entry, "key-press-event", G_CALLBACK(on_entry_key), window);
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(find_previous), window);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(find_next), window);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(close_find_bar), window);

    // Registered as "win.find" on the window's action map. Ctrl+F is bound application-wide, and
    // the accelerator fires only for keys the page hands back unhandled.
    auto const action = adopt(g_simple_action_new(kFindAction, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(on_find), window);
    g_action_map_add_action(G_ACTION_MAP(window->window), G_ACTION(action.get()));
    auto const detailed = std::string("win.") + kFindAction;
    // The accelerator list must end with a null entry.
    std::array<gchar const*, 2> const keys { "<Control>f", nullptr };
    gtk_application_set_accels_for_action(window->impl->application.get(), detailed.c_str(), keys.data());
}

} // namespace orvix::platform
