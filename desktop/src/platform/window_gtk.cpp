// Shell windows: one GtkApplicationWindow holding one WebKitWebView, its
// scripts, its hooks, its geometry kept by label, and its entry in the
// window registry, which ends with the window. All on the main thread.

#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/system/startup_trace.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/embedded_assets.hpp"
#include "desktop/src/platform/key_binding_view_gtk.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orvix::platform {
namespace {

constexpr char const* kShellWindowKey = "orvix-window";

// The menu bar that GTK makes for the application's menu has no name of its
// own; a screen reader says its name with its role. GTK makes a new one each
// time the bar comes back.
void name_menu_bar(GtkWidget* window)
{
    gtk_container_forall(
        GTK_CONTAINER(window),
        [](GtkWidget* child, gpointer /*data*/) {
            if (GTK_IS_MENU_BAR(child)) {
                atk_object_set_name(gtk_widget_get_accessible(child), "Menu");
            }
        },
        nullptr);
}

// Full screen is the page's alone, as in a browser: the menu bar goes while
// the window is full-screen (F11, or the page's Fullscreen API) and comes
// back when it ends.
gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer /*data*/)
{
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        bool const fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), fullscreen ? FALSE : TRUE);
        name_menu_bar(widget);
    }
    return FALSE;
}

// The window records the URL of each document it commits before any of its
// features hears of it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto const* uri = webkit_web_view_get_uri(view);
        static_cast<ShellWindow*>(data)->committed_uri = uri != nullptr ? uri : "";
    }
}

// After this, no signal of the window or its view reaches the window's entry
// (its features disconnect their own as they end).
void disconnect(ShellWindow* window)
{
    g_signal_handlers_disconnect_by_data(window->window, window);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_object_set_data(G_OBJECT(window->view), kShellWindowKey, nullptr);
}

// The window's registry entry ends here, and with it everything the signals point at.
void on_destroy(GtkWidget* /*widget*/, gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    auto* impl = window->impl;
    // The view may outlive this signal for a moment; it must not reach the data after it.
    disconnect(window);
    impl->window_state.save();
    {
        std::scoped_lock const lock(impl->labels_mutex);
        impl->live_labels.erase(window->label);
        impl->listened_events.erase(window->label);
    }
    impl->windows.erase(window->label);
}

// Following a link must not open a connection to where it points before the
// policy has had its say.
void disable_link_preconnect(WebKitSettings* settings)
{
    auto const features = adopt(webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        auto* feature = webkit_feature_list_get(features.get(), i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreconnect") {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
}

// Web developers' inspector, in builds that have it: Inspect Element in the
// context menu and F12.
void enable_developer_tools(ShellWindow* window, WebKitSettings* settings)
{
    if (window->impl->options.developer_tools != DeveloperTools::Enabled) {
        return;
    }
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    auto const action = adopt(g_simple_action_new("inspect", nullptr));
    g_signal_connect_swapped(action.get(), "activate",
        G_CALLBACK(+[](ShellWindow* data) { webkit_web_inspector_show(webkit_web_view_get_inspector(data->view)); }),
        window);
    g_action_map_add_action(G_ACTION_MAP(window->window), G_ACTION(action.get()));
    std::array<gchar const*, 2> const keys { "F12", nullptr };
    gtk_application_set_accels_for_action(window->impl->application.get(), "win.inspect", keys.data());
}

// The view's scripts for top-level documents, at document start: the early
// scripts, then the init scripts. The page channel comes before
// them all, from the web-process extension.
GRefPtr<WebKitUserContentManager> content_manager(WindowOptions const& options)
{
    auto manager = adopt(webkit_user_content_manager_new());
    auto const add_script = [&manager](std::string const& source) {
        auto const script = adopt(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(manager.get(), script.get());
    };
    std::ranges::for_each(options.early_scripts, add_script);
    std::ranges::for_each(options.init_scripts, add_script);
    return manager;
}

GtkWidget* new_toplevel(Application::Impl* impl, WindowOptions const& options)
{
    auto* window = gtk_application_window_new(impl->application.get());
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    GdkGeometry minimum {};
    minimum.min_width = options.min_width;
    minimum.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    GeometryKeeper::restore(impl->window_state, GTK_WINDOW(window), options.label);
    return window;
}

// The first window's way through the loader to the app, for the start-up
// trace: the first load is the loader's, the second the app's.
void trace_load(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/)
{
    static int started = 0;
    auto const* uri = webkit_web_view_get_uri(view);
    bool const loader = uri != nullptr && std::string_view(uri).starts_with(navigation::kEmbeddedAssetScheme);
    if (event == WEBKIT_LOAD_STARTED && ++started == 2) {
        system::mark_startup(system::StartupStage::AppRequested);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        system::mark_startup(loader ? system::StartupStage::LoaderCommitted : system::StartupStage::AppCommitted);
    } else if (event == WEBKIT_LOAD_FINISHED && !loader) {
        system::mark_startup(system::StartupStage::AppLoaded);
    }
}

} // namespace

ShellWindow* window_of(WebKitWebView* view)
{
    return view == nullptr ? nullptr : static_cast<ShellWindow*>(g_object_get_data(G_OBJECT(view), kShellWindowKey));
}

void forget_windows(Application::Impl* impl)
{
    for (auto& [label, window] : impl->windows) {
        disconnect(window.get());
    }
    impl->windows.clear();
    std::scoped_lock const lock(impl->labels_mutex);
    impl->live_labels.clear();
    impl->listened_events.clear();
}

void install_default_icon()
{
    auto const rgba = default_window_icon_rgba();
    GBytesPtr const bytes(g_bytes_new_static(rgba.data(), rgba.size()));
    auto const pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    gtk_window_set_default_icon(pixbuf.get());
}

std::expected<void, std::string> create_window(Application::Impl* impl, WindowOptions const& options)
{
    impl->main_thread.require("create_window");
    if (impl->windows.contains(options.label)) {
        return std::unexpected("a window labelled " + options.label + " already exists");
    }

    auto const manager = content_manager(options);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), "web-context", impl->web_context.get(), nullptr));
    system::mark_startup(system::StartupStage::FirstViewCreated);
    unparent_key_binding_view_on_destroy(view);
    if (system::startup_trace_enabled()) {
        g_signal_connect(view, "load-changed", G_CALLBACK(trace_load), nullptr);
    }
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, options.user_agent.c_str());
    disable_link_preconnect(settings);
    auto* toplevel = new_toplevel(impl, options);
    // The permission prompt above the page, the find bar below it. The box
    // takes the floating view.
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel), column);

    auto entry = std::make_unique<ShellWindow>();
    entry->impl = impl;
    entry->label = options.label;
    entry->window = toplevel;
    entry->view = view;
    entry->on_navigation = options.on_navigation;
    entry->on_new_window = options.on_new_window;
    auto* window = entry.get();
    impl->windows.emplace(options.label, std::move(entry));
    {
        std::scoped_lock const lock(impl->labels_mutex);
        impl->live_labels.insert(options.label);
    }

    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    window->page_channel = std::make_unique<PageChannel>(*window);
    route_keys_through_page(window);
    window->permissions = std::make_unique<PermissionPrompt>(*window, column);
    window->find_bar = std::make_unique<FindBar>(*window, column);
    filter_context_menus(window);
    enable_developer_tools(window, settings);
    g_object_set_data(G_OBJECT(view), kShellWindowKey, window);
    window->crash_restart = std::make_unique<CrashRestart>(view, options.url);
    close_through_page(window);
    window->target_probe = std::make_unique<TargetProbe>(*window);
    window->geometry = std::make_unique<GeometryKeeper>(*window);
    connect_navigation_signals(window);
    g_signal_connect(toplevel, "window-state-event", G_CALLBACK(on_window_state), window);
    g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), window);

    webkit_web_view_load_uri(view, options.url.c_str());
    gtk_widget_show_all(toplevel);
    name_menu_bar(toplevel);
    return {};
}

} // namespace orvix::platform
