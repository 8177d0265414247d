// The GTK 3 and WebKit2GTK 4.1 side of the Application: the only code (with
// its siblings in this folder) that talks to GTK, GLib and WebKit.

#include "core/src/navigation/asset_origin.hpp"
#include "core/src/url/url.hpp"
#include "desktop/platform/application.hpp"
#include "desktop/platform/embedded_assets.hpp"
#include "desktop/platform/gobject_ptr.hpp"
#include "desktop/platform/window_state.hpp"

#include <brotli/decode.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <libsoup/soup.h>
#include <map>
#include <vector>
#include <webkit2/webkit2.h>

namespace orvix::platform {

struct Application::Impl {
    ApplicationOptions options;
    GObjectPtr<GtkApplication> application;
    WindowStateStore window_state;
    SetupHook setup;
    std::string setup_error;
    bool setup_done = false;
    // Windows by label; touched on the main thread only.
    std::map<std::string, GtkWidget*> windows;
    std::map<std::string, WebKitWebView*> views;

    explicit Impl(ApplicationOptions given)
        : options(std::move(given))
        , window_state(options.window_state_file)
    {
    }
};

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

// Runs work on the main loop and waits for its result.
template <typename Result> Result run_on_main(std::function<Result()> work)
{
    if (on_main_thread()) {
        return work();
    }
    struct Job {
        std::function<Result()> work;
        std::promise<Result> done;
    };
    Job job { std::move(work), {} };
    auto result = job.done.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Job*>(data);
            pending->done.set_value(pending->work());
            return G_SOURCE_REMOVE;
        },
        &job);
    return result.get();
}

// A stale session-bus address makes the sandboxed web process abort; a bus
// that cannot be reached is better forgotten.
void forget_unreachable_session_bus()
{
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        return;
    }
    GError* error = nullptr;
    auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        GErrorPtr const owned(error);
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    g_object_unref(bus);
}

void finish_not_found(WebKitURISchemeRequest* request)
{
    static constexpr std::string_view kBody = "not found";
    auto* stream = g_memory_input_stream_new_from_data(kBody.data(), static_cast<gssize>(kBody.size()), nullptr);
    auto response = adopt(webkit_uri_scheme_response_new(stream, static_cast<gint64>(kBody.size())));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Serves the embedded assets at shell://localhost, uncompressed, with the
// content security policy on HTML responses only.
void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto const* impl = static_cast<Application::Impl const*>(data);
    auto const url = url::Url::parse(webkit_uri_scheme_request_get_uri(request));
    if (!url || url->hostname() != navigation::kAssetSchemeHost) {
        finish_not_found(request);
        return;
    }
    auto const path = url->pathname();
    for (auto const& asset : embedded_assets()) {
        if (asset.path != path) {
            continue;
        }
        auto* bytes = static_cast<guint8*>(g_malloc(asset.size == 0 ? 1 : asset.size));
        std::size_t size = asset.size;
        if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size, bytes)
                != BROTLI_DECODER_RESULT_SUCCESS
            || size != asset.size) {
            g_free(bytes);
            finish_not_found(request);
            return;
        }
        GBytesPtr const owned(g_bytes_new_take(bytes, size));
        auto* stream = g_memory_input_stream_new_from_bytes(owned.get());
        auto response = adopt(webkit_uri_scheme_response_new(stream, static_cast<gint64>(size)));
        g_object_unref(stream);
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        std::string const mime(asset.mime_type);
        webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
        if (path.ends_with(".html")) {
            auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(
                headers, "Content-Security-Policy", impl->options.asset_content_security_policy.c_str());
            // The response takes the headers over.
            webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        }
        webkit_uri_scheme_request_finish_with_response(request, response.get());
        return;
    }
    finish_not_found(request);
}

void install_default_icon()
{
    auto const rgba = default_window_icon_rgba();
    GBytesPtr const bytes(g_bytes_new_static(rgba.data(), rgba.size()));
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4));
    gtk_window_set_default_icon(pixbuf.get());
}

void set_up_web_context(Application::Impl* impl)
{
    auto* context = webkit_web_context_get_default();
    // Set before any web process exists, or it has no effect.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // The user's languages from the environment, also when their locale is
    // not installed, so that pages (the loader among them) see them in
    // navigator.language.
    std::vector<std::string> languages;
    for (auto const* const* name = g_get_language_names(); *name != nullptr; ++name) {
        std::string language(*name);
        if (language == "C" || language == "POSIX" || language.find_first_of(".@") != std::string::npos) {
            continue;
        }
        std::ranges::replace(language, '_', '-');
        languages.push_back(std::move(language));
    }
    if (!languages.empty()) {
        std::vector<gchar const*> list;
        list.reserve(languages.size() + 1);
        for (auto const& language : languages) {
            list.push_back(language.c_str());
        }
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, list.data());
    }
    std::string const scheme(navigation::kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, impl, nullptr);
}

void remember_geometry(Application::Impl* impl, GtkWindow* window, std::string const& label)
{
    auto geometry = impl->window_state.find(label).value_or(WindowGeometry {});
    auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    auto const state = gdk_window != nullptr ? gdk_window_get_state(gdk_window) : GdkWindowState {};
    geometry.maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    geometry.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // Keep the last normal geometry while maximized or full-screen.
    if (!geometry.maximized && !geometry.fullscreen) {
        gtk_window_get_position(window, &geometry.x, &geometry.y);
        gtk_window_get_size(window, &geometry.width, &geometry.height);
    }
    impl->window_state.update(label, geometry);
}

struct WindowData {
    Application::Impl* impl;
    std::string label;
};

// Both moves and state changes (maximize, fullscreen) update the stored geometry.
gboolean on_geometry_event(GtkWidget* widget, GdkEvent* /*event*/, gpointer user_data)
{
    auto const* window_data = static_cast<WindowData const*>(user_data);
    remember_geometry(window_data->impl, GTK_WINDOW(widget), window_data->label);
    return FALSE;
}

std::expected<void, std::string> create_window(Application::Impl* impl, WindowOptions const& options)
{
    if (impl->windows.contains(options.label)) {
        return std::unexpected("a window labelled " + options.label + " already exists");
    }

    auto* manager = webkit_user_content_manager_new();
    for (auto const& script : options.init_scripts) {
        auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, user_script);
        webkit_user_script_unref(user_script);
    }
    // The view takes a reference to the manager; ours goes with the floating view's sink below.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "web-context",
        webkit_web_context_get_default(), nullptr));
    g_object_unref(manager);
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, options.user_agent.c_str());

    auto* window = gtk_application_window_new(impl->application.get());
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    GdkGeometry minimum {};
    minimum.min_width = options.min_width;
    minimum.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    if (auto const saved = impl->window_state.find(options.label)) {
        gtk_window_set_default_size(GTK_WINDOW(window), saved->width, saved->height);
        gtk_window_move(GTK_WINDOW(window), saved->x, saved->y);
        if (saved->maximized) {
            gtk_window_maximize(GTK_WINDOW(window));
        }
        if (saved->fullscreen) {
            gtk_window_fullscreen(GTK_WINDOW(window));
        }
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    auto* data = new WindowData { impl, options.label };
    g_signal_connect_data(window, "configure-event", G_CALLBACK(on_geometry_event), data, nullptr, G_CONNECT_DEFAULT);
    g_signal_connect_data(
        window, "window-state-event", G_CALLBACK(on_geometry_event), data, nullptr, G_CONNECT_DEFAULT);
    g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget* /*widget*/, gpointer user_data) {
        auto* window_data = static_cast<WindowData*>(user_data);
        window_data->impl->window_state.save();
        window_data->impl->windows.erase(window_data->label);
        window_data->impl->views.erase(window_data->label);
        delete window_data;
    }),
        data, nullptr, G_CONNECT_DEFAULT);

    impl->windows[options.label] = window;
    impl->views[options.label] = view;
    webkit_web_view_load_uri(view, options.url.c_str());
    gtk_widget_show_all(window);
    return {};
}

} // namespace

Application::Application(ApplicationOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

Application::~Application() = default;

void Application::missing_state(char const* type_name)
{
    std::fprintf(stderr, "state not managed: %s\n", type_name);
    std::abort();
}

std::expected<void, std::string> Application::run(SetupHook setup)
{
    forget_unreachable_session_bus();
    m_impl->setup = std::move(setup);
    // Several shell processes may run side by side; each owns its windows.
    m_impl->application = adopt(gtk_application_new(m_impl->options.application_id.c_str(), G_APPLICATION_NON_UNIQUE));

    struct Context {
        Application* app;
    };
    Context context { this };
    g_signal_connect(m_impl->application.get(), "activate", G_CALLBACK(+[](GApplication* gtk_app, gpointer data) {
        auto* self = static_cast<Context*>(data)->app;
        if (self->m_impl->setup_done) {
            return;
        }
        self->m_impl->setup_done = true;
        install_default_icon();
        set_up_web_context(self->m_impl.get());
        // Keep the application alive while setup opens its first window.
        g_application_hold(gtk_app);
        auto const result = self->m_impl->setup(*self);
        g_application_release(gtk_app);
        if (!result) {
            self->m_impl->setup_error = result.error();
            g_application_quit(gtk_app);
        }
    }),
        &context);

    // Our own arguments never reach GLib's option parser: it would accept
    // --staging=true as --staging and abort on options it does not know.
    std::string program = "orvix";
    std::array<char*, 2> argv { program.data(), nullptr };
    int const status = g_application_run(G_APPLICATION(m_impl->application.get()), 1, argv.data());
    m_impl->window_state.save();
    if (!m_impl->setup_error.empty()) {
        return std::unexpected(m_impl->setup_error);
    }
    if (status != 0) {
        return std::unexpected("the event loop ended with status " + std::to_string(status));
    }
    return {};
}

std::expected<std::string, std::string> Application::run_script(std::string const& label, std::string const& body)
{
    if (on_main_thread()) {
        return std::unexpected("run_script would wait for its own thread");
    }
    struct Job {
        Impl* impl;
        std::string label;
        std::string body;
        std::promise<std::expected<std::string, std::string>> done;
    };
    Job job { m_impl.get(), label, body, {} };
    auto result = job.done.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Job*>(data);
            auto const found = pending->impl->views.find(pending->label);
            if (found == pending->impl->views.end()) {
                pending->done.set_value(std::unexpected("no window labelled " + pending->label));
                return G_SOURCE_REMOVE;
            }
            webkit_web_view_call_async_javascript_function(
                found->second, pending->body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* async_result, gpointer user_data) {
                    auto* finished = static_cast<Job*>(user_data);
                    GError* error = nullptr;
                    auto* value = webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(source), async_result, &error);
                    if (value == nullptr) {
                        GErrorPtr const owned(error);
                        finished->done.set_value(std::unexpected(std::string(owned->message)));
                        return;
                    }
                    auto owned_value = adopt(value);
                    GCharPtr const json(jsc_value_to_json(owned_value.get(), 0));
                    finished->done.set_value(json ? std::string(json.get()) : std::string("undefined"));
                },
                pending);
            return G_SOURCE_REMOVE;
        },
        &job);
    return result.get();
}

void Application::quit()
{
    auto* impl = m_impl.get();
    run_on_main<int>([impl] {
        g_application_quit(G_APPLICATION(impl->application.get()));
        return 0;
    });
}

std::expected<void, std::string> Application::open_window(WindowOptions options)
{
    auto* impl = m_impl.get();
    return run_on_main<std::expected<void, std::string>>(
        [impl, options = std::move(options)] { return create_window(impl, options); });
}

void Application::navigate(std::string const& label, std::string const& url)
{
    auto* impl = m_impl.get();
    run_on_main<int>([impl, label, url] {
        auto const found = impl->views.find(label);
        if (found != impl->views.end()) {
            webkit_web_view_load_uri(found->second, url.c_str());
        }
        return 0;
    });
}

} // namespace orvix::platform
