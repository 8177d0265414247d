/*
 * Builds a window's find bar and ties it to the find controller of the window's view. Typing calls
 * search, which starts a search and a separate count; the controller answers through
 * counted-matches and failed-to-find-text into show_count. Enter, the entry's match signals,
 * Shift+Enter and the buttons step with next and previous, which do nothing while the entry is
 * empty. Escape and the close button end the search and hide the bar. A window action named find,
 * bound to Ctrl+F, opens it. Every handler gets this as its data, so the destructor can disconnect
 * them all by that pointer.
 */
#include "desktop/src/platform/find_bar_gtk.hpp"

#include "desktop/src/platform/application_gtk_impl.hpp"

#include <array>
#include <string>

namespace orvix::platform {
namespace {

// The destructor finds the action again by this name, since no handle to it is kept.
constexpr char const* kFindAction = "find";
// Enough for any count a user reads; WebKit stops counting there.
constexpr guint kMaxMatches = 1000;
// Search and count use the same options, so the count covers the matches that next and previous
// step through, wrapping from the last back to the first.
constexpr auto kFindOptions = static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE)
    | static_cast<guint32>(WEBKIT_FIND_OPTIONS_WRAP_AROUND);

void on_counted_matches(WebKitFindController* /*controller*/, guint count, gpointer data)
{
    auto* bar = static_cast<FindBar*>(data);
    // Any count above kMaxMatches reads "More than 1000 matches"; 1 reads "1 match" and 0 reads "0
    // matches".
    if (count > kMaxMatches) {
        bar->show_count("More than " + std::to_string(kMaxMatches) + " matches");
    } else {
        bar->show_count(count == 1 ? std::string("1 match") : std::to_string(count) + " matches");
    }
}

void on_failed_to_find(WebKitFindController* /*controller*/, gpointer data)
{
    static_cast<FindBar*>(data)->show_count("No matches");
}

// Shift+Enter goes back, as in browsers.
gboolean on_entry_key(GtkWidget* /*entry*/, GdkEventKey* event, gpointer data)
{
    bool const enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    // Returning TRUE keeps Shift+Enter from also reaching the entry's activate signal, which goes
    // to next; plain Enter returns FALSE and goes on there.
    if (enter && (event->state & GDK_SHIFT_MASK) != 0) {
        static_cast<FindBar*>(data)->previous();
        return TRUE;
    }
    return FALSE;
}

// A button that shows an icon: a screen reader says its name, not the
// icon's ("Up"), and reads the tooltip as its description.
GtkWidget* icon_button(char const* icon, char const* name, char const* tooltip)
{
    auto* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    return button;
}

} // namespace

FindBar::FindBar(ShellWindow& window, GtkWidget* container)
    : m_window(window)
    , m_bar(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6))
    , m_entry(gtk_search_entry_new())
    , m_count(gtk_label_new(nullptr))
    , m_buttons { icon_button("go-up-symbolic", "Previous match", "Previous match (Shift+Enter)"),
        icon_button("go-down-symbolic", "Next match", "Next match (Enter)"),
        icon_button("window-close-symbolic", "Close", "Close (Escape)") }
{
    // Copies the three pointers out in the order they were built.
    auto [previous_button, next_button, close_button] = m_buttons;
    gtk_container_set_border_width(GTK_CONTAINER(m_bar), 4);
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), "Find in page");
    // A placeholder is no name: a screen reader would say "Search".
    atk_object_set_name(gtk_widget_get_accessible(m_entry), "Find in page");
    atk_object_set_role(gtk_widget_get_accessible(m_bar), ATK_ROLE_TOOL_BAR);
    atk_object_set_name(gtk_widget_get_accessible(m_bar), "Find");
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 28);
    gtk_box_pack_start(GTK_BOX(m_bar), m_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_bar), previous_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_bar), next_button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_bar), m_count, FALSE, FALSE, 6);
    gtk_box_pack_end(GTK_BOX(m_bar), close_button, FALSE, FALSE, 0);
    // show_all first makes the children visible; no_show_all then keeps a later show_all on the
    // window from revealing the bar, which stays hidden until open shows it.
    gtk_widget_show_all(m_bar);
    gtk_widget_set_no_show_all(m_bar, TRUE);
    gtk_widget_hide(m_bar);
    gtk_box_pack_end(GTK_BOX(container), m_bar, FALSE, FALSE, 0);

    auto* find = controller();
    // Each handler holds this as a bare pointer, which is why the destructor disconnects them all.
    g_signal_connect(find, "counted-matches", G_CALLBACK(on_counted_matches), this);
    g_signal_connect(find, "failed-to-find-text", G_CALLBACK(on_failed_to_find), this);
    g_signal_connect_swapped(m_entry, "search-changed", G_CALLBACK(+[](FindBar* bar) { bar->search(); }), this);
    // The unary + turns each captureless lambda into a plain function pointer for G_CALLBACK; the
    // swapped connections pass this as its only argument.
    auto* const next = G_CALLBACK(+[](FindBar* bar) { bar->next(); });
    auto* const previous = G_CALLBACK(+[](FindBar* bar) { bar->previous(); });
    auto* const close = G_CALLBACK(+[](FindBar* bar) { bar->close(); });
    g_signal_connect_swapped(m_entry, "activate", next, this);
    g_signal_connect_swapped(m_entry, "next-match", next, this);
    g_signal_connect_swapped(m_entry, "previous-match", previous, this);
    g_signal_connect_swapped(m_entry, "stop-search", close, this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(on_entry_key), this);
    g_signal_connect_swapped(previous_button, "clicked", previous, this);
    g_signal_connect_swapped(next_button, "clicked", next, this);
    g_signal_connect_swapped(close_button, "clicked", close, this);

    // The action map takes its own reference, and the local handle drops the one from
    // g_simple_action_new.
    auto const action = adopt(g_simple_action_new(kFindAction, nullptr));
    g_signal_connect_swapped(action.get(), "activate", G_CALLBACK(+[](FindBar* bar) { bar->open(); }), this);
    g_action_map_add_action(G_ACTION_MAP(m_window.window), G_ACTION(action.get()));
    auto const detailed = std::string("win.") + kFindAction;
    // The accelerator list ends with a null pointer, as GTK reads it.
    std::array<gchar const*, 2> const keys { "<Control>f", nullptr };
    gtk_application_set_accels_for_action(m_window.impl->application.get(), detailed.c_str(), keys.data());
}

FindBar::~FindBar()
{
    // Disconnecting by data removes every handler connected with this on each object, whichever
    // signal it was on.
    g_signal_handlers_disconnect_by_data(controller(), this);
    g_signal_handlers_disconnect_by_data(m_entry, this);
    for (auto* button : m_buttons) {
        g_signal_handlers_disconnect_by_data(button, this);
    }
    if (auto* action = g_action_map_lookup_action(G_ACTION_MAP(m_window.window), kFindAction)) {
        g_signal_handlers_disconnect_by_data(action, this);
    }
}

WebKitFindController* FindBar::controller() const { return webkit_web_view_get_find_controller(m_window.view); }

void FindBar::show_count(std::string const& text) const
{
    gtk_label_set_text(GTK_LABEL(m_count), text.c_str());
    g_debug("find bar: %s", text.empty() ? "(empty)" : text.c_str());
}

void FindBar::search() const
{
    std::string const text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    // An empty entry ends the search and clears the count rather than searching for nothing.
    if (text.empty()) {
        webkit_find_controller_search_finish(controller());
        show_count("");
        return;
    }
    // The count is asked for separately and arrives later through counted-matches or
    // failed-to-find-text.
    webkit_find_controller_search(controller(), text.c_str(), kFindOptions, kMaxMatches);
    webkit_find_controller_count_matches(controller(), text.c_str(), kFindOptions, kMaxMatches);
}

void FindBar::next() const
{
    // With an empty entry, search has already ended the search, so there is nothing to step
    // through.
    if (gtk_entry_get_text_length(GTK_ENTRY(m_entry)) > 0) {
        webkit_find_controller_search_next(controller());
    }
}

void FindBar::previous() const
{
    if (gtk_entry_get_text_length(GTK_ENTRY(m_entry)) > 0) {
        webkit_find_controller_search_previous(controller());
    }
}

void FindBar::close() const
{
    // The highlights are cleared before the bar hides, and the focus goes back to the view so keys
    // reach the page again.
    webkit_find_controller_search_finish(controller());
    gtk_widget_hide(m_bar);
    gtk_widget_grab_focus(GTK_WIDGET(m_window.view));
    g_debug("find bar closed");
}

void FindBar::open() const
{
    // On an open bar this shows it again and selects the text, so typing replaces it. A kept text
    // is searched again, because close ended its search.
    gtk_widget_show(m_bar);
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    if (gtk_entry_get_text_length(GTK_ENTRY(m_entry)) > 0) {
        search();
    }
    g_debug("find bar opened");
}

} // namespace orvix::platform
