#pragma once

// The GTK side of the Application that its source files share: the
// application's toolkit state, each window's, and the functions one file
// offers the others. Everything here belongs to the main thread, except the
// main-thread queue, the set of live labels and the count of start_thread's
// threads, which have their own locks.

#include "core/src/system/serial_worker.hpp"
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/crash_restart_gtk.hpp"
#include "desktop/src/platform/download_tickets.hpp"
#include "desktop/src/platform/find_bar_gtk.hpp"
#include "desktop/src/platform/geometry_keeper_gtk.hpp"
#include "desktop/src/platform/main_thread.hpp"
#include "desktop/src/platform/page_channel_gtk.hpp"
#include "desktop/src/platform/permission_store.hpp"
#include "desktop/src/platform/permissions_gtk.hpp"
#include "desktop/src/platform/target_probe_gtk.hpp"
#include "desktop/src/platform/webkit_ref_ptr_gtk.hpp"
#include "desktop/src/platform/window_state.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

// One shell window on the platform: its widgets and hooks, and its features,
// each an object that keeps its own state and connects and disconnects its
// own signals. Owned by the window registry; ends when the window is
// destroyed, features first.
struct ShellWindow {
    Application::Impl* impl = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<bool(url::Url const&)> on_navigation;
    std::function<bool(url::Url const&, Handoff)> on_new_window;
    // The URL of the window's committed top-level document: what the user
    // sees, and what permission requests and the loader's probe are judged
    // by. Recorded before any feature hears of the commit.
    std::string committed_uri;
    // The user's clicks, key presses and touches the page received, and the
    // count at the last new-window hand-off: one such hand-off per input event.
    std::uint64_t input_events = 0;
    std::uint64_t input_events_at_handoff = 0;
    // The downloads the window lets through: those its app document vouched for.
    DownloadTickets download_tickets;
    // Whether WebKit has said the page closed, after which the window may go.
    bool page_closed = false;

    // The features, made in this order when the window is created. Declared
    // last, so that they end first, in the reverse of their making.
    std::unique_ptr<PageChannel> page_channel;
    std::unique_ptr<PermissionPrompt> permissions;
    std::unique_ptr<FindBar> find_bar;
    std::unique_ptr<CrashRestart> crash_restart;
    std::unique_ptr<TargetProbe> target_probe;
    std::unique_ptr<GeometryKeeper> geometry;

    ShellWindow() = default;
    ShellWindow(ShellWindow const&) = delete;
    ShellWindow& operator=(ShellWindow const&) = delete;
    ShellWindow(ShellWindow&&) = delete;
    ShellWindow& operator=(ShellWindow&&) = delete;
    ~ShellWindow() = default;
};

struct Application::Impl {
    Application* owner;
    ApplicationOptions options;
    MainThread main_thread;
    GRefPtr<GtkApplication> application;
    // The web context of every window, made when the application starts.
    GRefPtr<WebKitWebContext> web_context;
    WindowStateStore window_state;
    PermissionStore permissions;
    Application::SetupHook setup;
    Application::LaterLaunchListener later_launch;
    Application::MenuHandler menu_handler;
    std::string setup_error;
    bool setup_done = false;
    // The open windows by label.
    std::map<std::string, std::unique_ptr<ShellWindow>> windows;
    // The key of this run that the web-process extension puts into the URLs
    // of refused navigations; written before the first web view exists.
    std::string refused_key;
    // A quit that asks the windows one at a time: whether one is under way,
    // and the labels of the windows it has yet to ask.
    bool quitting = false;
    std::deque<std::string> quit_queue;
    // The downloads waiting for the user to choose where to save them; the
    // first one's save dialog is open. One dialog at a time, for any window.
    std::deque<GRefPtr<WebKitDownload>> downloads_waiting;
    // The labels of the open windows, and the events for which each window's
    // current document has subscriptions, for callers on other threads.
    std::mutex labels_mutex;
    std::set<std::string> live_labels;
    std::map<std::string, std::set<std::string>> listened_events;
    // The threads of start_thread that have not ended yet.
    std::mutex threads_mutex;
    std::condition_variable threads_ended;
    std::size_t threads_running = 0;
    // The thread that checks the long strings of the pages' calls. Declared
    // last, so that it ends first: its work posts to the main thread.
    system::SerialWorker string_checker { "orvix-strings" };

    Impl(Application* application_owner, ApplicationOptions given)
        : owner(application_owner)
        , options(std::move(given))
        , window_state(options.window_state_file)
        , permissions(options.permissions_file)
    {
    }

    ShellWindow* find_window(std::string const& label)
    {
        auto const found = windows.find(label);
        return found == windows.end() ? nullptr : found->second.get();
    }
};

// Lets the page see every key first and runs the menu's accelerators only
// for keys that WebKit hands back unhandled (menu_gtk.cpp).
void route_keys_through_page(ShellWindow* window);

// The web context (web_context_gtk.cpp): the sandbox, the user's languages,
// the embedded-asset scheme and the web-process extension. Before the first
// web view.
std::expected<void, std::string> set_up_web_context(Application::Impl* impl);

// Downloads (downloads_gtk.cpp): each one waits for the user's choice of
// where to save it.
void watch_downloads(Application::Impl* impl, WebKitWebContext* context);

// The embedded-asset scheme (embedded_asset_scheme_gtk.cpp).
void register_embedded_asset_scheme(Application::Impl* impl, WebKitWebContext* context);

// Navigation (navigation_signals_gtk.cpp): the private scheme of refused
// navigations, and a view's policy, new-window and message signals.
void register_refused_scheme(Application::Impl* impl, WebKitWebContext* context);
void connect_navigation_signals(ShellWindow* window);

// Permissions and notifications (permissions_gtk.cpp): the answers kept
// from earlier runs, before the first web view; the application's action
// for clicked notifications. Each window has its PermissionPrompt.
void set_up_permissions(Application::Impl* impl, WebKitWebContext* context);
void install_notification_action(Application::Impl* impl);

// Closing (closing_gtk.cpp): a window closes when its page agrees, and Quit
// asks the windows one at a time, the focused one first.
void close_through_page(ShellWindow* window);
void quit_asking_windows(Application::Impl* impl);

// The desktop's light or dark preference (color_scheme_gtk.cpp), read from
// the settings portal without delaying start-up and followed while running.
void follow_color_scheme(Application::Impl* impl);

// The page's context menu (context_menu_gtk.cpp), without the browser's items.
void filter_context_menus(ShellWindow* window);

// Windows (window_gtk.cpp).
std::expected<void, std::string> create_window(Application::Impl* impl, WindowOptions const& options);
ShellWindow* window_of(WebKitWebView* view);
// Drops every registry entry, first cutting the windows' signals off from
// them; for the end of the application, when windows may outlive it.
void forget_windows(Application::Impl* impl);
void install_default_icon();

} // namespace orvix::platform
