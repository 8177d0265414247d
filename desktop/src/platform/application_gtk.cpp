// The Application on GTK 3: the GtkApplication and its event loop, start-up
// and the setup hook, the hand-over of a later launch, the operations on a
// window by its label, and the calls that other threads make, each carried
// to the main loop by the main-thread queue.

#include "core/src/system/startup_trace.hpp"
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/webkit_ref_ptr_gtk.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <memory>
#include <system_error>
#include <thread>

namespace orvix::platform {
namespace {

// The action through which a later launch hands its links to the running
// process: a list of URL texts, so that neither GOption nor GFile ever sees
// them.
constexpr char const* kOpenLinksAction = "open-links";

// A stale session-bus address makes the sandboxed web process abort; a bus
// that cannot be reached is better forgotten.
void forget_unreachable_session_bus()
{
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return;
    }
    GError* error = nullptr;
    auto const bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        GErrorPtr const owned(error);
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

void on_activate(GApplication* gtk_app, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    if (impl->setup_done) {
        return;
    }
    impl->setup_done = true;
    system::mark_startup(system::StartupStage::Activated);
    follow_color_scheme(impl);
    install_default_icon();
    if (auto const ready = set_up_web_context(impl); !ready) {
        impl->setup_error = ready.error();
        g_application_quit(gtk_app);
        return;
    }
    system::mark_startup(system::StartupStage::WebContextReady);
    // Keep the application alive while setup opens its first window.
    g_application_hold(gtk_app);
    auto const result = impl->setup(*impl->owner);
    g_application_release(gtk_app);
    if (!result) {
        impl->setup_error = result.error();
        g_application_quit(gtk_app);
    }
}

// A later launch of the application, in the first one: its links, or none.
void on_open_links(GSimpleAction* /*action*/, GVariant* parameter, gpointer data)
{
    auto* impl = static_cast<Application::Impl*>(data);
    if (!impl->later_launch || parameter == nullptr) {
        return;
    }
    std::vector<std::string> links;
    GVariantIter iterator;
    g_variant_iter_init(&iterator, parameter);
    gchar const* link = nullptr;
    while (g_variant_iter_next(&iterator, "&s", &link)) {
        links.emplace_back(link);
    }
    impl->later_launch(*impl->owner, links);
}

// Hands the launch links to the process that runs already, through its
// action, with the launch's startup notification id or activation token
// (GTK adds them), and waits until the message has left.
void hand_over_to_running_instance(Application::Impl* impl)
{
    GVariantBuilder links;
    g_variant_builder_init(&links, G_VARIANT_TYPE_STRING_ARRAY);
    for (auto const& link : impl->options.launch_links) {
        g_variant_builder_add(&links, "s", link.c_str());
    }
    auto* application = G_APPLICATION(impl->application.get());
    g_action_group_activate_action(G_ACTION_GROUP(application), kOpenLinksAction, g_variant_builder_end(&links));
    if (auto* connection = g_application_get_dbus_connection(application); connection != nullptr) {
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }
}

// Runs once the last window has gone and the loop is about to end: work that
// arrives from now on is dropped, not run off the main thread.
void on_shutdown(GApplication* /*gtk_app*/, gpointer data)
{
    static_cast<Application::Impl*>(data)->main_thread.shut_down();
}

} // namespace

Application::Application(ApplicationOptions options)
    : m_impl(std::make_unique<Impl>(this, std::move(options)))
{
}

Application::~Application()
{
    if (m_impl->main_thread.is_current()) {
        // The threads of start_thread may still wait for the main thread:
        // shutting it down answers them, and they end soon after.
        m_impl->main_thread.shut_down();
    }
    {
        std::unique_lock lock(m_impl->threads_mutex);
        m_impl->threads_ended.wait(lock, [this] { return m_impl->threads_running == 0; });
    }
    if (m_impl->main_thread.is_current()) {
        forget_windows(m_impl.get());
    }
}

void Application::missing_state(char const* type_name)
{
    std::fprintf(stderr, "state not managed: %s\n", type_name);
    std::abort();
}

std::expected<void, std::string> Application::run(SetupHook setup)
{
    m_impl->main_thread.require("Application::run");
    forget_unreachable_session_bus();
    m_impl->setup = std::move(setup);
    // One process per application identifier; the first one to register
    // on the session bus runs, later ones hand it their links. Without a
    // bus, registering succeeds and the process runs on its own.
    m_impl->application
        = adopt(gtk_application_new(m_impl->options.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    auto* application = G_APPLICATION(m_impl->application.get());
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), m_impl.get());
    g_signal_connect(application, "shutdown", G_CALLBACK(on_shutdown), m_impl.get());
    GRefPtr<GSimpleAction> const open_links(g_simple_action_new(kOpenLinksAction, G_VARIANT_TYPE_STRING_ARRAY));
    g_signal_connect(open_links.get(), "activate", G_CALLBACK(on_open_links), m_impl.get());
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(open_links.get()));
    install_notification_action(m_impl.get());
    GError* error = nullptr;
    if (g_application_register(application, nullptr, &error) == FALSE) {
        GErrorPtr const owned(error);
        return std::unexpected(std::string("cannot register the application: ") + owned->message);
    }
    system::mark_startup(system::StartupStage::Registered);
    if (g_application_get_is_remote(application) != FALSE) {
        hand_over_to_running_instance(m_impl.get());
        m_impl->main_thread.shut_down();
        return {};
    }

    // Our own arguments never reach GLib's option parser: it would accept
    // --staging=true as --staging and abort on options it does not know.
    std::string program = m_impl->options.program_name;
    std::array<char*, 2> argv { program.data(), nullptr };
    int const status = g_application_run(application, 1, argv.data());
    m_impl->main_thread.shut_down();
    m_impl->window_state.save();
    if (!m_impl->setup_error.empty()) {
        return std::unexpected(m_impl->setup_error);
    }
    if (status != 0) {
        return std::unexpected("the event loop ended with status " + std::to_string(status));
    }
    return {};
}

std::expected<std::string, std::string> Application::run_script(
    std::string const& label, std::string const& body, std::chrono::milliseconds time_limit)
{
    if (m_impl->main_thread.is_current()) {
        return std::unexpected("run_script would wait for its own thread");
    }
    using Result = std::expected<std::string, std::string>;
    auto result = std::make_shared<OnceResult<Result>>();
    auto future = result->future();
    auto* impl = m_impl.get();
    impl->main_thread.post(
        [impl, label, body, result] {
            auto const* window = impl->find_window(label);
            if (window == nullptr) {
                result->give(std::unexpected("no window labelled " + label));
                return;
            }
            // The callback owns a reference to the result until WebKit calls it,
            // which it does also when the view goes away.
            auto pending = std::make_unique<std::shared_ptr<OnceResult<Result>>>(result);
            webkit_web_view_call_async_javascript_function(
                window->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* async_result, gpointer data) {
                    std::unique_ptr<std::shared_ptr<OnceResult<Result>>> const finished(
                        static_cast<std::shared_ptr<OnceResult<Result>>*>(data));
                    GError* error = nullptr;
                    auto const value = adopt(webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(source), async_result, &error));
                    if (!value) {
                        GErrorPtr const owned(error);
                        (*finished)->give(std::unexpected(std::string(owned->message)));
                        return;
                    }
                    GCharPtr const json(jsc_value_to_json(value.get(), 0));
                    (*finished)->give(json ? std::string(json.get()) : std::string("undefined"));
                },
                pending.release());
        },
        [result] { result->give(std::unexpected(std::string(kShuttingDown))); });
    if (future.wait_for(time_limit) != std::future_status::ready) {
        // WebKit's callback, if it ever comes, still holds the result and finds it given.
        result->give(std::unexpected("the script did not finish within " + std::to_string(time_limit.count()) + " ms"));
    }
    return future.get();
}

void Application::quit()
{
    auto* impl = m_impl.get();
    impl->main_thread.post([impl] { g_application_quit(G_APPLICATION(impl->application.get())); });
}

std::expected<void, std::string> Application::start_thread(std::function<void(Application&)> work)
{
    auto* impl = m_impl.get();
    {
        std::scoped_lock const lock(impl->threads_mutex);
        ++impl->threads_running;
    }
    // Told under the lock: the Application may go as soon as the count is
    // zero, and its condition variable with it.
    auto const ended = [impl] {
        std::scoped_lock const lock(impl->threads_mutex);
        --impl->threads_running;
        impl->threads_ended.notify_all();
    };
    try {
        std::thread([this, ended, work = std::move(work)] {
            work(*this);
            ended();
        }).detach();
    } catch (std::system_error const&) {
        ended();
        return std::unexpected(std::string(kThreadNotStarted));
    }
    return {};
}

std::expected<void, std::string> Application::open_window(WindowOptions options)
{
    auto* impl = m_impl.get();
    return impl->main_thread.call<void>([impl, options = std::move(options)]() -> std::expected<void, std::string> {
        return create_window(impl, options);
    });
}

std::expected<void, std::string> Application::emit_to(
    std::string const& label, std::string const& event, nlohmann::json payload)
{
    {
        std::scoped_lock const lock(m_impl->labels_mutex);
        if (!m_impl->live_labels.contains(label)) {
            return std::unexpected("no window labelled " + label);
        }
        auto const listened = m_impl->listened_events.find(label);
        if (listened == m_impl->listened_events.end() || !listened->second.contains(event)) {
            return std::unexpected("no page of the window labelled " + label + " listens for " + event);
        }
    }
    auto* impl = m_impl.get();
    impl->main_thread.post([impl, label, event, payload = std::move(payload)] {
        // The window may have closed since; then the event has nobody to go to.
        if (auto* window = impl->find_window(label)) {
            window->page_channel->deliver_event(event, payload);
        }
    });
    return {};
}

std::vector<std::string> const& Application::launch_links() const { return m_impl->options.launch_links; }

void Application::on_later_launch(LaterLaunchListener listener)
{
    m_impl->main_thread.require("Application::on_later_launch");
    m_impl->later_launch = std::move(listener);
}

bool Application::present(std::string const& label, Activation activation)
{
    auto* impl = m_impl.get();
    auto const presented
        = impl->main_thread.call<bool>([impl, label, activation]() -> std::expected<bool, std::string> {
              auto const* window = impl->find_window(label);
              if (window == nullptr) {
                  return false;
              }
              auto* gtk_window = GTK_WINDOW(window->window);
              // A window manager gives the focus to a request that carries
              // no token only when it is timed after the user's last input,
              // by the display server's clock: the X server's, or on Wayland
              // the monotonic one, in milliseconds (which wrap, as the
              // protocols' times do).
              if (activation == Activation::User) {
                  auto* gdk_window = gtk_widget_get_window(window->window);
                  auto const now = gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
                      ? gdk_x11_get_server_time(gdk_window)
                      : static_cast<guint32>(g_get_monotonic_time() / 1000);
                  gtk_window_present_with_time(gtk_window, now);
                  return true;
              }
              // GTK applies the startup notification id or activation token
              // that the launch passed with its action.
              gtk_window_present(gtk_window);
              return true;
          });
    return presented.value_or(false);
}

void Application::close_window(std::string const& label)
{
    auto* impl = m_impl.get();
    impl->main_thread.post([impl, label] {
        if (auto const* window = impl->find_window(label)) {
            gtk_window_close(GTK_WINDOW(window->window));
        }
    });
}

std::vector<std::string> Application::window_labels() const
{
    m_impl->main_thread.require("Application::window_labels");
    std::vector<std::string> labels;
    for (auto const& [label, window] : m_impl->windows) {
        labels.push_back(label);
    }
    return labels;
}

std::optional<bool> Application::is_focused(std::string const& label) const
{
    m_impl->main_thread.require("Application::is_focused");
    auto const* window = m_impl->find_window(label);
    if (window == nullptr) {
        return std::nullopt;
    }
    return gtk_window_is_active(GTK_WINDOW(window->window)) != FALSE;
}

bool Application::set_zoom(std::string const& label, double factor)
{
    m_impl->main_thread.require("Application::set_zoom");
    auto const* window = m_impl->find_window(label);
    if (window == nullptr) {
        return false;
    }
    webkit_web_view_set_zoom_level(window->view, factor);
    return true;
}

bool Application::print(std::string const& label)
{
    m_impl->main_thread.require("Application::print");
    auto const* window = m_impl->find_window(label);
    if (window == nullptr) {
        return false;
    }
    // The dialog is modal and runs until the user prints or cancels.
    auto const operation = adopt(webkit_print_operation_new(window->view));
    webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window->window));
    return true;
}

bool Application::evaluate(std::string const& label, std::string const& script)
{
    m_impl->main_thread.require("Application::evaluate");
    auto const* window = m_impl->find_window(label);
    if (window == nullptr) {
        return false;
    }
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

void Application::navigate(std::string const& label, std::string const& url)
{
    auto* impl = m_impl.get();
    impl->main_thread.post([impl, label, url] {
        if (auto const* window = impl->find_window(label)) {
            webkit_web_view_load_uri(window->view, url.c_str());
        }
    });
}

} // namespace orvix::platform
