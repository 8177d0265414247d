// The GTK 3 and WebKit2GTK 4.1 side of the Application: the only code (with
// its siblings in this folder) that talks to GTK, GLib and WebKit.

#include "core/src/navigation/asset_origin.hpp"
#include "core/src/url/url.hpp"
#include "desktop/platform/application.hpp"
#include "desktop/platform/application_gtk_impl.hpp"
#include "desktop/platform/embedded_assets.hpp"
#include "desktop/platform/gobject_ptr.hpp"
#include "desktop/platform/refused_navigation.hpp"
#include "desktop/platform/window_state.hpp"

#include <brotli/decode.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <libsoup/soup.h>
#include <map>
#include <sys/random.h>
#include <vector>
#include <webkit2/webkit2.h>

namespace orvix::platform {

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

// The module is found next to the executable in a build tree, and at its
// installed place otherwise. WebKit loads every module in the folder, so the
// folder holds ours alone.
constexpr std::string_view kWebExtensionFile = "liborvix_web_extension.so";

std::expected<std::string, std::string> web_extensions_directory()
{
    std::vector<std::string> candidates;
    if (GCharPtr const executable(g_file_read_link("/proc/self/exe", nullptr)); executable) {
        GCharPtr const folder(g_path_get_dirname(executable.get()));
        candidates.push_back(std::string(folder.get()) + "/web-extensions");
    }
    candidates.emplace_back(ORVIX_INSTALLED_WEB_EXTENSIONS_DIR);
    std::string looked;
    for (auto const& candidate : candidates) {
        auto const module = candidate + "/" + std::string(kWebExtensionFile);
        if (g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR) != FALSE) {
            return candidate;
        }
        looked += looked.empty() ? module : " or " + module;
    }
    return std::unexpected("the web-process extension is missing: no " + looked);
}

std::expected<std::string, std::string> random_key()
{
    std::array<unsigned char, 16> bytes {};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return std::unexpected(std::string("cannot draw a random key: ") + std::strerror(errno));
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string key;
    for (auto const byte : bytes) {
        key += kHex[byte >> 4U];
        key += kHex[byte & 0xFU];
    }
    return key;
}

constexpr char const* kWindowDataKey = "orvix-window";

WindowData* window_of(WebKitWebView* view)
{
    return view == nullptr ? nullptr : static_cast<WindowData*>(g_object_get_data(G_OBJECT(view), kWindowDataKey));
}

// A main-frame navigation that the web process held back goes to the
// window's hook, which may hand it to the system; it stays refused.
void report_refused(WindowData const* window, std::string const& original)
{
    auto const url = url::Url::parse(original);
    if (window != nullptr && url && window->on_navigation) {
        static_cast<void>(window->on_navigation(*url));
    }
}

// Serves the private scheme of refused navigations: the load fails as
// cancelled, which shows no error page and leaves the current page in place.
void serve_refused(WebKitURISchemeRequest* request, gpointer data)
{
    auto const* impl = static_cast<Application::Impl const*>(data);
    if (auto const original
        = refused_navigation_original(webkit_uri_scheme_request_get_uri(request), impl->refused_key)) {
        report_refused(window_of(webkit_uri_scheme_request_get_web_view(request)), *original);
    }
    GErrorPtr const error(
        g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "navigation refused"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Hands the policy to the web-process extension; must run before the first
// web view exists, or the sandbox keeps the module out.
std::expected<void, std::string> install_navigation_filter(Application::Impl* impl, WebKitWebContext* context)
{
    auto const& target = impl->options.navigation_target;
    if (!target) {
        return {};
    }
    auto const directory = web_extensions_directory();
    if (!directory) {
        return std::unexpected(directory.error());
    }
    auto key = random_key();
    if (!key) {
        return std::unexpected(key.error());
    }
    impl->refused_key = std::move(*key);
    webkit_web_context_set_web_extensions_directory(context, directory->c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ss)", target->url.href().c_str(), impl->refused_key.c_str()));
    std::string const scheme(kRefusedScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_refused, impl, nullptr);
    return {};
}

std::expected<void, std::string> set_up_web_context(Application::Impl* impl)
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
    return install_navigation_filter(impl, context);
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

// Both moves and state changes (maximize, fullscreen) update the stored geometry.
gboolean on_geometry_event(GtkWidget* widget, GdkEvent* /*event*/, gpointer user_data)
{
    auto const* window_data = static_cast<WindowData const*>(user_data);
    remember_geometry(window_data->impl, GTK_WINDOW(widget), window_data->label);
    return FALSE;
}

// Schemes whose main-frame requests the web-process extension sees and
// decides on; WebKit cannot load the others (mailto, tel, ...) or loads them
// without a request we could hold back (file), so they get the hook here.
bool requested_through_web_process(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "data" || scheme == "blob" || scheme == "about"
        || scheme == navigation::kAssetScheme || scheme == kRefusedScheme;
}

gboolean on_decide_policy(
    WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto const* window = static_cast<WindowData const*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto const url = url::Url::parse(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        if (url && requested_through_web_process(url->scheme())) {
            return FALSE;
        }
        // Never "use" what the webview cannot load: it would put an error page over the app.
        if (url && window->on_navigation && window->on_navigation(*url)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A safety net: the main document of a page the policy refuses is never shown.
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        auto const& target = window->impl->options.navigation_target;
        if (!target || webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE) {
            return FALSE;
        }
        auto const url = url::Url::parse(
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision)));
        if (!url || target->decide(*url) != navigation::NavigationDecision::Allow) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    // New-window requests go on to "create", which every one of them reaches.
    return FALSE;
}

// Every request for a new window ends here; answering with no web view
// means the webview opens none of its own.
GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data)
{
    auto const* window = static_cast<WindowData const*>(data);
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A script that opens a window without a URL asks for about:blank.
    auto const url = url::Url::parse(uri == nullptr || *uri == '\0' ? "about:blank" : uri);
    if (url && window->on_new_window) {
        window->on_new_window(*url);
    }
    return nullptr;
}

gboolean on_user_message(WebKitWebView* /*view*/, WebKitUserMessage* message, gpointer data)
{
    if (std::string_view(webkit_user_message_get_name(message)) != kRefusedRedirectMessage) {
        return FALSE;
    }
    auto* parameters = webkit_user_message_get_parameters(message);
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) != FALSE) {
        report_refused(static_cast<WindowData const*>(data), g_variant_get_string(parameters, nullptr));
    }
    return TRUE;
}

// Following a link must not open a connection to where it points before the
// policy has had its say.
void disable_link_preconnect(WebKitSettings* settings)
{
    auto* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        auto* feature = webkit_feature_list_get(features, i);
        if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreconnect") {
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
        }
    }
    webkit_feature_list_unref(features);
}

std::expected<void, std::string> create_window(Application::Impl* impl, WindowOptions const& options)
{
    if (impl->windows.contains(options.label)) {
        return std::unexpected("a window labelled " + options.label + " already exists");
    }

    auto ipc_key = random_key();
    if (!ipc_key) {
        return std::unexpected(ipc_key.error());
    }
    auto* manager = webkit_user_content_manager_new();
    auto const add_script = [manager](std::string const& source) {
        auto* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, user_script);
        webkit_user_script_unref(user_script);
    };
    std::ranges::for_each(options.early_scripts, add_script);
    add_script(page_ipc_script_for(*ipc_key));
    std::ranges::for_each(options.init_scripts, add_script);
    // The view takes a reference to the manager; ours goes with the floating view's sink below.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, "web-context",
        webkit_web_context_get_default(), nullptr));
    g_object_unref(manager);
    auto* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, options.user_agent.c_str());
    disable_link_preconnect(settings);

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

    auto* data = new WindowData { impl, options.label, view, options.on_navigation, options.on_new_window,
        std::move(*ipc_key), {}, 1, {}, std::nullopt };
    attach_page_ipc(data, manager);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
        // Subscriptions belong to the page that made them.
        if (event == WEBKIT_LOAD_COMMITTED) {
            static_cast<WindowData*>(user_data)->listeners.clear();
        }
    }),
        data);
    g_object_set_data(G_OBJECT(view), kWindowDataKey, data);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
    g_signal_connect(view, "create", G_CALLBACK(on_create), data);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), data);
    g_signal_connect_data(window, "configure-event", G_CALLBACK(on_geometry_event), data, nullptr, G_CONNECT_DEFAULT);
    g_signal_connect_data(
        window, "window-state-event", G_CALLBACK(on_geometry_event), data, nullptr, G_CONNECT_DEFAULT);
    g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget* /*widget*/, gpointer user_data) {
        auto* window_data = static_cast<WindowData*>(user_data);
        // The view may outlive this signal for a moment; it must not reach the data after it.
        g_signal_handlers_disconnect_by_data(window_data->view, window_data);
        g_object_set_data(G_OBJECT(window_data->view), kWindowDataKey, nullptr);
        window_data->impl->window_state.save();
        window_data->impl->windows.erase(window_data->label);
        window_data->impl->views.erase(window_data->label);
        {
            std::scoped_lock const lock(window_data->impl->labels_mutex);
            window_data->impl->live_labels.erase(window_data->label);
        }
        delete window_data;
    }),
        data, nullptr, G_CONNECT_DEFAULT);

    impl->windows[options.label] = window;
    impl->views[options.label] = view;
    {
        std::scoped_lock const lock(impl->labels_mutex);
        impl->live_labels.insert(options.label);
    }
    webkit_web_view_load_uri(view, options.url.c_str());
    gtk_widget_show_all(window);
    return {};
}

} // namespace

Application::Application(ApplicationOptions options)
    : m_impl(std::make_unique<Impl>(this, std::move(options)))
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
        if (auto const ready = set_up_web_context(self->m_impl.get()); !ready) {
            self->m_impl->setup_error = ready.error();
            g_application_quit(gtk_app);
            return;
        }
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

std::expected<void, std::string> Application::emit_to(
    std::string const& label, std::string const& event, nlohmann::json payload)
{
    {
        std::scoped_lock const lock(m_impl->labels_mutex);
        if (!m_impl->live_labels.contains(label)) {
            return std::unexpected("no window labelled " + label);
        }
    }
    struct Job {
        Impl* impl;
        std::string label;
        std::string event;
        nlohmann::json payload;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto const* job = static_cast<Job const*>(data);
            // The window may have closed since; then the event has nobody to go to.
            if (auto const found = job->impl->views.find(job->label); found != job->impl->views.end()) {
                if (auto* window = window_of(found->second)) {
                    deliver_event(window, job->event, job->payload);
                }
            }
            return G_SOURCE_REMOVE;
        },
        new Job { m_impl.get(), label, event, std::move(payload) },
        [](gpointer data) { delete static_cast<Job*>(data); });
    return {};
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
