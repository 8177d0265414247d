#pragma once

// Our webview application framework on GTK 3 and WebKit2GTK: the event loop,
// typed application-wide state, windows with one webview each, the embedded
// assets served at the embedded-asset origin, and the window-state facility.
// Nothing in this header names a GTK, GLib or WebKit type, so the application
// above it stays portable.
//
// Threads: construct, run and destroy on the main thread. manage() is for
// start-up, before run(). state() may be called from any thread once
// registered. open_window and navigate may be called from any thread; work
// asked for off the main thread is carried to the main loop (open_window
// waits for it). An Application outlives every window and callback it made.

#include "core/src/navigation/shell_target.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/platform/application_menu.hpp"
#include "desktop/src/platform/page_call.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace orvix::platform {

// Whether a request for a new window may be handed to the system's handler
// (the user's browser or mail program). WebKit does not say which frame asked
// for a new window, so only a request that a user's click or key press
// started may, and only one per such input event the window received.
enum class Handoff {
    Allowed,
    Refused,
};

// The error of start_thread when the system cannot start a thread.
inline constexpr std::string_view kThreadNotStarted = "failed to spawn thread";

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string user_agent;
    // Run in the top-level document of every page, at document start: first
    // the early scripts, then the page channel, then the init
    // scripts, each list in its order.
    std::vector<std::string> early_scripts;
    std::vector<std::string> init_scripts;
    // The first page.
    std::string url;
    // The navigation hook, on the main thread: a navigation of the window's
    // main frame that the policy refused, or one to a scheme the webview
    // cannot load itself (mailto, tel, file, ...). True lets the latter go
    // ahead; a refused main-frame navigation stays refused whatever it says.
    std::function<bool(url::Url const&)> on_navigation;
    // The new-window hook, on the main thread: every request of the page for
    // a new window, and whether it may go to the system's handler. True when
    // the hook handed it there. The webview never opens a window of its own.
    std::function<bool(url::Url const&, Handoff)> on_new_window;
};

// Whether web developers get WebKit's inspector (F12 and Inspect Element).
enum class DeveloperTools {
    Disabled,
    Enabled,
};

struct ApplicationOptions {
    // The product's name and version, for the About dialog.
    std::string product_name;
    std::string version;
    // The program's name, as its executable is called; GLib knows the
    // process by it.
    std::string program_name;
    // One process runs per identifier in a desktop session: a later launch
    // hands its links to it over the session bus and ends (see run). Without
    // a session bus every launch runs on its own.
    std::string application_id;
    // The deep links the process was started with, as URL texts, for the
    // first instance to take or a later launch to hand over.
    std::vector<std::string> launch_links;
    // The Content-Security-Policy of HTML responses served from the embedded assets.
    std::string embedded_asset_content_security_policy;
    // The window-state facility's file; empty keeps no window state.
    std::string window_state_file;
    // Where every window's site data (cookies, local storage, IndexedDB,
    // service workers, HSTS, ...) and web caches are kept, shared by all
    // windows and kept across runs; when either is empty, all of it lives in
    // memory and ends with the process.
    std::string site_data_directory;
    std::string site_cache_directory;
    // Where the user's answers to permission prompts are kept; empty keeps
    // them for this run only.
    std::string permissions_file;
    DeveloperTools developer_tools = DeveloperTools::Disabled;
    // The target's origin is also the one whose top-level documents may
    // ask to show notifications; every other permission request is denied.
    // The target whose decision every web process applies to the main
    // frame's requests before they leave it; only allowed ones go out, the
    // rest reach the window's navigation hook. Without it, nothing is held back.
    std::optional<navigation::ShellTarget> navigation_target;
    // How calls from pages through the page channel are admitted and answered.
    PageCallHandlers page_calls;
};

class Application {
public:
    using SetupHook = std::function<std::expected<void, std::string>(Application&)>;

    explicit Application(ApplicationOptions options);
    Application(Application const&) = delete;
    Application& operator=(Application const&) = delete;
    Application(Application&&) = delete;
    Application& operator=(Application&&) = delete;
    ~Application();

    // Registers application-wide state under its type.
    template <typename T> void manage(std::shared_ptr<T> state)
    {
        m_states[std::type_index(typeid(T))] = std::move(state);
    }

    // The state registered under T; a type that was never registered is a
    // programming error that stops the process.
    template <typename T> T& state() const
    {
        auto const found = m_states.find(std::type_index(typeid(T)));
        if (found == m_states.end()) {
            missing_state(typeid(T).name());
        }
        return *static_cast<T*>(found->second.get());
    }

    // Runs the event loop; setup runs once, first. Returns when the last
    // window has closed, or the error of start-up (the web-process extension
    // missing, for one) or of the setup hook. When another process of the
    // application identifier runs already, hands it the launch links (or
    // none: the user started the application again) and returns at once,
    // without running setup.
    std::expected<void, std::string> run(SetupHook setup);

    // The deep links the process was started with.
    std::vector<std::string> const& launch_links() const;

    // Called on the main thread with the links of every later launch of the
    // application, in order (an empty list when it had none); replaces any
    // earlier listener. Launches before it is set find only their own process.
    using LaterLaunchListener = std::function<void(Application&, std::vector<std::string> const&)>;
    void on_later_launch(LaterLaunchListener listener);

    // Who asks for a window to come forward: a launch of the application,
    // whose startup notification id or activation token lets the desktop
    // give the focus; or the user, just now, by an action of theirs that the
    // shell did not see as an input event (a test's driver, for one).
    enum class Activation { Launch, User };

    // Shows the window, raises it and gives it the focus, as the activation
    // allows; false when no window has the label. From any thread; another
    // thread waits for the main one.
    bool present(std::string const& label, Activation activation = Activation::Launch);

    // Creates and shows a window; from any thread.
    std::expected<void, std::string> open_window(WindowOptions options);

    // Installs the menu of every window; main thread, before the first
    // window opens. handler runs on the main thread with the identifier of
    // each own item the user picks or whose keys the page leaves alone.
    using MenuHandler = std::function<void(Application&, std::string const&)>;
    std::expected<void, std::string> set_menu(MenuBar const& menu, MenuHandler handler);

    // The labels of the open windows. Main thread only.
    std::vector<std::string> window_labels() const;

    // Whether the window has the input focus; nothing when no window has the
    // label. Main thread only.
    std::optional<bool> is_focused(std::string const& label) const;

    // Sets the zoom factor of the window's page (1.0 is 100 %); false when
    // no window has the label. Main thread only.
    bool set_zoom(std::string const& label, double factor);

    // Opens the print dialog for the window's page; false when no window has
    // the label. Main thread only.
    bool print(std::string const& label);

    // Runs script in the window's page without waiting for it; false when no
    // window has the label. Main thread only.
    bool evaluate(std::string const& label, std::string const& script);

    // Closes the window labelled label as its user does; from any thread. A
    // window that is gone is ignored.
    void close_window(std::string const& label);

    // Sends the webview of the window labelled label to url; a window that is gone is ignored.
    void navigate(std::string const& label, std::string const& url);

    // Runs body as the body of an async function in the top-level document of
    // the window's page and gives its result as JSON text, or the error. Only
    // from a thread other than the main thread, which it waits for, and for no
    // longer than time_limit: WebKit now and then never answers a script that
    // reaches the page while it navigates, and a caller must not wait forever.
    std::expected<std::string, std::string> run_script(
        std::string const& label, std::string const& body, std::chrono::milliseconds time_limit);

    // The pixels of the page that the window labelled label shows, as WebKit
    // draws them, saved as a PNG image at path; the image's size in device
    // pixels. Only from a thread other than the main thread, which it waits
    // for, as run_script does: for tests and diagnostics, on every display
    // server, since Wayland gives no client the pixels of the screen.
    struct ImageSize {
        int width = 0;
        int height = 0;
    };
    std::expected<ImageSize, std::string> save_snapshot(std::string const& label, std::string const& path);

    // The process's top-level windows that are on screen, dialogs included:
    // each one's number (which no other window of the process has had),
    // title, its label if it is a shell window, the label of the shell
    // window it belongs to (is transient for) if it is a dialog, and whether
    // the desktop gave it the input focus. From any thread; another thread
    // waits for the main one. For tests and diagnostics, on every display
    // server, since Wayland lists no client another's windows.
    struct ScreenWindow {
        std::uint64_t number = 0;
        std::string title;
        std::string label;
        std::string over;
        bool focused = false;
    };
    std::expected<std::vector<ScreenWindow>, std::string> screen_windows();

    // Sends an event to the pages of the window labelled label: the callbacks
    // its current page subscribed to the event receive {event, id, payload}.
    // From any thread, never waiting for the main thread; fails when no such
    // window is open or its current page has no subscription for the event
    // (a page may still go away before the event reaches it).
    std::expected<void, std::string> emit_to(
        std::string const& label, std::string const& event, nlohmann::json payload);

    // Ends the event loop; from any thread.
    void quit();

    // Runs work on a new thread of its own that nobody joins, for work that
    // must not hold up the caller (opening a window from a signal handler).
    // The Application waits for every such thread to end before it goes, so
    // the reference work gets stays valid for the thread's whole life; work
    // that waits for the main thread once the event loop has ended gets
    // kShuttingDown at once. From any thread; fails when the system cannot
    // start a thread, and then work never runs.
    std::expected<void, std::string> start_thread(std::function<void(Application&)> work);

    // The toolkit side, opaque here.
    struct Impl;

private:
    [[noreturn]] static void missing_state(char const* type_name);

    std::unique_ptr<Impl> m_impl;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

} // namespace orvix::platform
