// The application menu on GTK 3: a GMenuModel menu bar shown in every
// window, the application's own items through one action that carries the
// item's identifier, the standard items through actions of their own, and
// key handling that lets the page see every key before the menu's
// accelerators do. All on the main thread.

#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/webkit_ref_ptr_gtk.hpp"

#include <array>
#include <string_view>

namespace orvix::platform {
namespace {

// The one action of the application's own items; its target is the item's identifier.
constexpr char const* kOwnAction = "own";

struct StandardAction {
    StandardMenuItem item;
    char const* name;
    char const* text;
    std::array<char const*, 2> accelerators;
};

// The standard items with the texts and keys of GNOME applications.
constexpr std::array kStandardActions {
    StandardAction { StandardMenuItem::About, "about", "_About", { nullptr, nullptr } },
    StandardAction { StandardMenuItem::Quit, "quit", "_Quit", { "<Control>q", nullptr } },
    StandardAction { StandardMenuItem::CloseWindow, "close-window", "_Close Window", { "<Control>w", nullptr } },
    StandardAction { StandardMenuItem::Undo, "undo", "_Undo", { "<Control>z", nullptr } },
    StandardAction { StandardMenuItem::Redo, "redo", "_Redo", { "<Control><Shift>z", nullptr } },
    StandardAction { StandardMenuItem::Cut, "cut", "Cu_t", { "<Control>x", nullptr } },
    StandardAction { StandardMenuItem::Copy, "copy", "_Copy", { "<Control>c", nullptr } },
    StandardAction { StandardMenuItem::Paste, "paste", "_Paste", { "<Control>v", nullptr } },
    StandardAction { StandardMenuItem::SelectAll, "select-all", "Select _All", { "<Control>a", nullptr } },
    StandardAction { StandardMenuItem::FullScreen, "fullscreen", "_Full Screen", { "F11", nullptr } },
    StandardAction { StandardMenuItem::Minimize, "minimize", "Mi_nimize", { nullptr, nullptr } },
    StandardAction { StandardMenuItem::Maximize, "maximize", "_Maximize", { nullptr, nullptr } },
};

StandardAction const& standard_action(StandardMenuItem item)
{
    for (auto const& action : kStandardActions) {
        if (action.item == item) {
            return action;
        }
    }
    return kStandardActions.front();
}

// The shell window that has the focus, else the window the user used last.
ShellWindow* active_window(Application::Impl* impl)
{
    auto* active = gtk_application_get_active_window(impl->application.get());
    for (auto const& [label, window] : impl->windows) {
        if (window->window == GTK_WIDGET(active)) {
            return window.get();
        }
    }
    return nullptr;
}

void on_own_item(GSimpleAction* /*action*/, GVariant* parameter, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    if (impl->menu_handler && parameter != nullptr) {
        impl->menu_handler(*impl->owner, g_variant_get_string(parameter, nullptr));
    }
}

void on_standard_item(GSimpleAction* action, GVariant* /*parameter*/, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    std::string_view const name = g_action_get_name(G_ACTION(action));
    if (name == "quit") {
        quit_asking_windows(impl);
        return;
    }
    auto* window = active_window(impl);
    if (name == "about") {
        gtk_show_about_dialog(window != nullptr ? GTK_WINDOW(window->window) : nullptr, "program-name",
            impl->options.product_name.c_str(), "version", impl->options.version.c_str(), "logo-icon-name",
            impl->options.application_id.c_str(), nullptr);
        return;
    }
    if (window == nullptr) {
        return;
    }
    auto* gtk_window = GTK_WINDOW(window->window);
    auto const state = gtk_widget_get_window(window->window) != nullptr
        ? gdk_window_get_state(gtk_widget_get_window(window->window))
        : GdkWindowState {};
    if (name == "close-window") {
        gtk_window_close(gtk_window);
    } else if (name == "fullscreen") {
        if ((state & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
            gtk_window_unfullscreen(gtk_window);
        } else {
            gtk_window_fullscreen(gtk_window);
        }
    } else if (name == "minimize") {
        gtk_window_iconify(gtk_window);
    } else if (name == "maximize") {
        if (gtk_window_is_maximized(gtk_window) != FALSE) {
            gtk_window_unmaximize(gtk_window);
        } else {
            gtk_window_maximize(gtk_window);
        }
    } else {
        // The editing items act on the page of the window, as its own keys would.
        constexpr std::array<std::pair<std::string_view, char const*>, 6> kEditing { {
            { "undo", WEBKIT_EDITING_COMMAND_UNDO },
            { "redo", WEBKIT_EDITING_COMMAND_REDO },
            { "cut", WEBKIT_EDITING_COMMAND_CUT },
            { "copy", WEBKIT_EDITING_COMMAND_COPY },
            { "paste", WEBKIT_EDITING_COMMAND_PASTE },
            { "select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL },
        } };
        for (auto const& [action_name, command] : kEditing) {
            if (name == action_name) {
                webkit_web_view_execute_editing_command(window->view, command);
            }
        }
    }
}

// Keys go to the focused widget first: the webview takes every key, hands
// it to the page, and gives back the ones the page left alone, which then
// reach the window again; only those may activate a menu accelerator. A key
// that neither the focused widget nor an accelerator takes goes to the
// window's own key bindings, as in any GTK window: Enter activates the
// default button of the dialogs WebKit draws inside the view (alert, confirm,
// prompt, leaving the page), Tab moves the focus on.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer /*data*/)
{
    auto* window = GTK_WINDOW(widget);
    if (gtk_window_propagate_key_event(window, event) != FALSE || gtk_window_activate_key(window, event) != FALSE) {
        return TRUE;
    }
    static_cast<void>(gtk_bindings_activate_event(G_OBJECT(widget), event));
    return TRUE;
}

} // namespace

void route_keys_through_page(ShellWindow* window)
{
    g_signal_connect(window->window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

std::expected<void, std::string> Application::set_menu(MenuBar const& menu, MenuHandler handler)
{
    m_impl->main_thread.require("Application::set_menu");
    auto* impl = m_impl.get();
    auto* application = impl->application.get();
    if (application == nullptr) {
        return std::unexpected("the menu is installed once the application runs");
    }
    impl->menu_handler = std::move(handler);
    GRefPtr<GSimpleAction> const own(g_simple_action_new(kOwnAction, G_VARIANT_TYPE_STRING));
    g_signal_connect(own.get(), "activate", G_CALLBACK(on_own_item), impl);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(own.get()));

    GRefPtr<GMenu> const bar(g_menu_new());
    for (auto const& submenu : menu) {
        GRefPtr<GMenu> const items(g_menu_new());
        // Separators divide a GTK menu into sections.
        GRefPtr<GMenu> section(g_menu_new());
        auto const close_section = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
                g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
                section.reset(g_menu_new());
            }
        };
        for (auto const& entry : submenu.entries) {
            switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                close_section();
                break;
            case MenuEntry::Kind::Own: {
                GRefPtr<GMenuItem> const item(g_menu_item_new(entry.text.c_str(), nullptr));
                g_menu_item_set_action_and_target_value(item.get(), "app.own", g_variant_new_string(entry.id.c_str()));
                g_menu_append_item(section.get(), item.get());
                std::vector<gchar const*> accelerators;
                accelerators.reserve(entry.accelerators.size() + 1);
                for (auto const& accelerator : entry.accelerators) {
                    accelerators.push_back(accelerator.c_str());
                }
                accelerators.push_back(nullptr);
                GCharPtr const detailed(
                    g_action_print_detailed_name("app.own", g_variant_new_string(entry.id.c_str())));
                gtk_application_set_accels_for_action(application, detailed.get(), accelerators.data());
                break;
            }
            case MenuEntry::Kind::Standard: {
                auto const& action = standard_action(entry.standard);
                if (g_action_map_lookup_action(G_ACTION_MAP(application), action.name) == nullptr) {
                    GRefPtr<GSimpleAction> const standard(g_simple_action_new(action.name, nullptr));
                    g_signal_connect(standard.get(), "activate", G_CALLBACK(on_standard_item), impl);
                    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(standard.get()));
                }
                auto const detailed = std::string("app.") + action.name;
                g_menu_append(section.get(), action.text, detailed.c_str());
                gtk_application_set_accels_for_action(application, detailed.c_str(), action.accelerators.data());
                break;
            }
            }
        }
        close_section();
        g_menu_append_submenu(bar.get(), submenu.title.c_str(), G_MENU_MODEL(items.get()));
    }
    gtk_application_set_menubar(application, G_MENU_MODEL(bar.get()));
    return {};
}

} // namespace orvix::platform
