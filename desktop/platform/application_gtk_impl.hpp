#pragma once

// The GTK side of the Application that its source files share: the
// application's toolkit state, each window's, and the functions one file
// offers the others. Everything here belongs to the main thread, except the
// main-thread queue and the set of live labels, which have their own locks.

#include "core/src/system/serial_worker.hpp"
#include "desktop/platform/application.hpp"
#include "desktop/platform/download_tickets.hpp"
#include "desktop/platform/g_ref_ptr.hpp"
#include "desktop/platform/main_thread.hpp"
#include "desktop/platform/page_call.hpp"
#include "desktop/platform/permission_store.hpp"
#include "desktop/platform/window_state.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <webkit2/webkit2.h>

namespace orvix::platform {

// The subscriptions of one document: event name, then event id, then the
// page's callback handle.
using Subscriptions = std::map<std::string, std::map<std::uint64_t, std::uint64_t>>;

// Where the loader's probe of its target stands (target_probe_gtk.cpp).
enum class TargetProbe {
    None,
    // The loader's navigation to its target has started, and the target's
    // origin has not answered yet.
    Waiting,
};

// A page call that waits its turn (page_ipc_gtk.cpp): a window answers its
// pages' calls in the order they came, and one whose long strings are still
// being checked off the main thread holds back those after it.
struct WaitingCall {
    enum class State {
        Checking,
        Ready,
        // A string beside it is not valid UTF-8.
        Malformed,
    };
    std::uint64_t ticket = 0;
    GRefPtr<WebKitUserMessage> message;
    PageCall call;
    // The document that made the call, and the mark of the strings beside its texts.
    std::uint64_t document = 0;
    std::string mark;
    State state = State::Ready;
};

// One window: its widgets, hooks and page-bridge state. Owned by the
// window registry; ends when the window is destroyed.
struct WindowData {
    Application::Impl* impl = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<bool(url::Url const&)> on_navigation;
    std::function<bool(url::Url const&, Handoff)> on_new_window;
    // The number of the window's current top-level document, as its web
    // process last announced it; 0 before the first.
    std::uint64_t document = 0;
    // The subscriptions of the documents announced last, the latest first:
    // a document that comes back from the back-forward cache keeps its own.
    std::deque<std::pair<std::uint64_t, Subscriptions>> listeners;
    std::uint64_t next_event_id = 1;
    // The calls held back behind one whose strings are being checked, in order.
    std::deque<WaitingCall> calls_waiting;
    // The URL of the document that last called, and its parse.
    std::string caller_uri;
    std::optional<url::Url> caller_url;
    // The window's first page, where it starts again when its web process ends.
    std::string start_url;
    // Restarts after the web process ended: when the last one began, how long
    // the next one waits, and the pending one's timer (0 when none).
    std::chrono::steady_clock::time_point last_restart;
    std::chrono::milliseconds restart_delay { 0 };
    guint restart_timer = 0;
    // The user's clicks, key presses and touches the page received, and the
    // count at the last new-window hand-off: one such hand-off per input event.
    std::uint64_t input_events = 0;
    std::uint64_t input_events_at_handoff = 0;
    // The downloads the window lets through: those its app document vouched for.
    DownloadTickets download_tickets;
    // The URL of the window's committed top-level document: what the user
    // sees, and what permission requests are judged by.
    std::string committed_uri;
    // The bar above the page that asks the user about a permission, and the
    // request it asks about (null when none is waiting).
    GtkWidget* prompt = nullptr;
    GtkWidget* prompt_text = nullptr;
    GRefPtr<WebKitPermissionRequest> pending_permission;
    // The find bar below the page: the bar, its entry and its match count.
    GtkWidget* find_bar = nullptr;
    GtkWidget* find_entry = nullptr;
    GtkWidget* find_count = nullptr;
    // Whether WebKit has said the page closed, after which the window may go.
    bool page_closed = false;
    // The loader's probe of its target, and the timer of its time limit (0 when none).
    TargetProbe probe = TargetProbe::None;
    guint probe_timer = 0;
    // The page's notifications on the desktop, by their WebKit identifier,
    // until they close or the user clicks them.
    std::map<std::uint64_t, GRefPtr<WebKitNotification>> notifications;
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
    std::map<std::string, std::unique_ptr<WindowData>> windows;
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
    // The thread that checks the long strings of the pages' calls, and the
    // number of the next call to wait there. Declared last, so that it ends
    // first: its work posts to the main thread.
    std::uint64_t next_call_ticket = 1;
    system::SerialWorker string_checker { "orvix-strings" };

    Impl(Application* application_owner, ApplicationOptions given)
        : owner(application_owner)
        , options(std::move(given))
        , window_state(options.window_state_file)
        , permissions(options.permissions_file)
    {
    }

    WindowData* find_window(std::string const& label)
    {
        auto const found = windows.find(label);
        return found == windows.end() ? nullptr : found->second.get();
    }
};

// Lets the page see every key first and runs the menu's accelerators only
// for keys that WebKit hands back unhandled (menu_gtk.cpp).
void route_keys_through_page(WindowData* window);

// The web context (web_context_gtk.cpp): the sandbox, the user's languages,
// the embedded-asset scheme and the web-process extension. Before the first
// web view.
std::expected<void, std::string> set_up_web_context(Application::Impl* impl);

// Downloads (downloads_gtk.cpp): each one waits for the user's choice of
// where to save it.
void watch_downloads(Application::Impl* impl, WebKitWebContext* context);

// The embedded-asset scheme (asset_scheme_gtk.cpp).
void register_asset_scheme(Application::Impl* impl, WebKitWebContext* context);

// Navigation (navigation_signals_gtk.cpp): the private scheme of refused
// navigations, and a view's policy, new-window and message signals.
void register_refused_scheme(Application::Impl* impl, WebKitWebContext* context);
void connect_navigation_signals(WindowData* window);

// Permissions and notifications (permissions_gtk.cpp): the answers kept
// from earlier runs, before the first web view; the application's action
// for clicked notifications; a window's prompt and its view's signals.
void set_up_permissions(Application::Impl* impl, WebKitWebContext* context);
void install_notification_action(Application::Impl* impl);
void attach_permissions(WindowData* window, GtkWidget* container);
// Denies a waiting request and withdraws the window's notifications.
void detach_permissions(WindowData* window);

// The loader's probe (target_probe_gtk.cpp): its navigation to the target,
// watched before the navigation signals are connected; its timer ends with
// the window.
void watch_target_probe(WindowData* window);
void end_target_probe(WindowData* window);

// Closing (closing_gtk.cpp): a window closes when its page agrees, and Quit
// asks the windows one at a time, the focused one first.
void close_through_page(WindowData* window);
void quit_asking_windows(Application::Impl* impl);

// The desktop's light or dark preference (color_scheme_gtk.cpp), read from
// the settings portal without delaying start-up and followed while running.
void follow_color_scheme(Application::Impl* impl);

// The find bar (find_bar_gtk.cpp) below the page, opened with Ctrl+F when
// the page leaves the key alone.
void attach_find_bar(WindowData* window, GtkWidget* container);

// The page's context menu (context_menu_gtk.cpp), without the browser's items.
void filter_context_menus(WindowData* window);

// Windows (window_gtk.cpp).
std::expected<void, std::string> create_window(Application::Impl* impl, WindowOptions const& options);
WindowData* window_of(WebKitWebView* view);
// Drops every registry entry, first cutting the windows' signals off from
// them; for the end of the application, when windows may outlive it.
void forget_windows(Application::Impl* impl);
void install_default_icon();

// The platform's page bridge (page_ipc_gtk.cpp), whose other side is the
// web-process extension's page channel.
// Takes the calls and the document announcements of the window's pages.
void attach_page_ipc(WindowData* window);
// Runs the callbacks that the window's current document subscribed for the event.
void deliver_event(WindowData* window, std::string const& event, nlohmann::json const& payload);
// Tells other threads which events the window's current document listens for.
void publish_listened_events(WindowData* window);

} // namespace orvix::platform
