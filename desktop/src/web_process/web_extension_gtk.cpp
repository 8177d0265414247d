// The shell's web-process extension: a shared module that WebKit loads into
// every web process of the shell, before any page exists. It carries the page
// bridge of every top-level document (page_channel), takes the clipboard's
// readers from every document but the app's top-level one (frame_guard.js),
// has the app's top-level document announce the download links it activates
// (download_watch.js), and it holds back the main frame's requests that the navigation policy
// refuses, before they leave the process: the UI process only learns of a navigation after
// WebKit has decided to make it, and cannot tell a sub-frame's load from the
// main frame's until the foreign server has already answered. Sub-frames
// and subresources are left to the page's content security policy.
//
// Threads: WebKit calls everything here on the web process's main thread.
// The filter lives as long as the process.

#include "core/src/navigation/refused_navigation.hpp"
#include "core/src/navigation/shell_target.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/platform/page_channel_messages.hpp"
#include "desktop/src/web_process/download_watch_script.hpp"
#include "desktop/src/web_process/frame_guard_script.hpp"
#include "desktop/src/web_process/page_channel.hpp"
#include "desktop/src/web_process/webkit_ref_ptr.hpp"

#include <array>
#include <cstring>
#include <libsoup/soup.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <webkit2/webkit-web-extension.h>

namespace {

using orvix::navigation::NavigationDecision;
using orvix::navigation::ShellTarget;
using orvix::platform::GCharPtr;
using orvix::platform::GRefPtr;

struct NavigationFilter {
    ShellTarget target;
    std::string key;
    WebKitWebExtension* extension;
};

// Runs a script of the extension, which evaluates to a function, and calls
// that with the arguments; warns when either fails.
void run_script(JSCContext* context, std::string_view script, char const* name, std::span<JSCValue*> arguments)
{
    GRefPtr<JSCValue> const function(jsc_context_evaluate(context, script.data(), static_cast<gssize>(script.size())));
    if (function && jsc_value_is_function(function.get()) != FALSE) {
        GRefPtr<JSCValue> const done(
            jsc_value_function_callv(function.get(), static_cast<guint>(arguments.size()), arguments.data()));
    }
    if (auto* exception = jsc_context_get_exception(context); exception != nullptr) {
        g_warning("the %s did not run: %s", name, jsc_exception_get_message(exception));
        jsc_context_clear_exception(context);
    }
}

std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

// Whether the request fetches the main frame's document. http(s) requests
// say so in Sec-Fetch-Dest, which pages cannot set; data, blob and about
// requests carry no headers, but then the page's URL is already theirs
// (for a redirect hop: the URL being redirected).
bool is_main_frame_document(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response)
{
    if (auto* headers = webkit_uri_request_get_http_headers(request); headers != nullptr) {
        if (char const* destination = soup_message_headers_get_one(headers, "Sec-Fetch-Dest"); destination != nullptr) {
            return std::strcmp(destination, "document") == 0;
        }
    }
    char const* page_uri = webkit_web_page_get_uri(page);
    char const* request_uri = redirected_response != nullptr ? webkit_uri_response_get_uri(redirected_response)
                                                             : webkit_uri_request_get_uri(request);
    return page_uri != nullptr && request_uri != nullptr && without_fragment(page_uri) == without_fragment(request_uri);
}

gboolean on_send_request(
    WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response, gpointer data)
{
    auto const* filter = static_cast<NavigationFilter const*>(data);
    if (!is_main_frame_document(page, request, redirected_response)) {
        return FALSE;
    }
    std::string const uri = webkit_uri_request_get_uri(request);
    auto const url = orvix::url::Url::parse(uri);
    if (url && filter->target.decide(*url) == NavigationDecision::Allow) {
        return FALSE;
    }
    if (redirected_response != nullptr) {
        // Rewriting a redirect hop would commit an error page over the app;
        // cancelling it keeps the page, and the view learns of it here.
        auto* message = webkit_user_message_new(
            std::string(orvix::navigation::kRefusedRedirectMessage).c_str(), g_variant_new_string(uri.c_str()));
        webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
        return TRUE;
    }
    // Cancelling a first request would commit an empty page over the app, so
    // it goes to the UI process's private scheme, which fails it quietly.
    webkit_uri_request_set_uri(request, orvix::navigation::refused_navigation_url(filter->key, uri).c_str());
    return FALSE;
}

// Where the app's top-level document announces a download link: the page
// it belongs to, found again by its id, since the function may outlive it.
struct DownloadWatch {
    WebKitWebExtension* extension;
    guint64 page;
};

void on_download_link(GPtrArray* arguments, gpointer data)
{
    auto const* watch = static_cast<DownloadWatch const*>(data);
    auto* page = webkit_web_extension_get_page(watch->extension, watch->page);
    if (page == nullptr || arguments->len != 1 || jsc_value_is_string(JSC_VALUE(arguments->pdata[0])) == FALSE) {
        return;
    }
    GCharPtr const url(jsc_value_to_string(JSC_VALUE(arguments->pdata[0])));
    webkit_web_page_send_message_to_view(page,
        webkit_user_message_new(orvix::platform::page_channel_messages::kDownloadLink, g_variant_new_string(url.get())),
        nullptr, nullptr, nullptr);
}

void forget_download_watch(gpointer data) { delete static_cast<DownloadWatch*>(data); }

// A new window object, of any frame. The app's top-level document gets the
// download watch; every other document the frame guard, which takes the
// clipboard's readers from it. Both run before the document's own scripts.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data)
{
    auto const* filter = static_cast<NavigationFilter const*>(data);
    GRefPtr<JSCContext> const owned_context(webkit_frame_get_js_context_for_script_world(frame, world));
    auto* context = owned_context.get();
    bool app_document = false;
    if (webkit_frame_is_main_frame(frame) != FALSE) {
        auto const url = orvix::url::Url::parse(orvix::web_process::document_url(context));
        app_document = url && !url->origin().is_opaque() && url->origin() == filter->target.url.origin();
    }
    if (app_document) {
        GRefPtr<JSCValue> const announce(jsc_value_new_function_variadic(context, nullptr, G_CALLBACK(on_download_link),
            new DownloadWatch { filter->extension, webkit_web_page_get_id(page) }, forget_download_watch, G_TYPE_NONE));
        std::array<JSCValue*, 1> arguments { announce.get() };
        run_script(context, orvix::web_process::download_watch_script(), "download watch", arguments);
    } else {
        run_script(context, orvix::web_process::frame_guard_script(), "frame guard", {});
    }
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer data)
{
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), data);
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the entry point WebKit looks up by name.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant const* user_data)
{
    char const* target_text = nullptr;
    char const* key = nullptr;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): GVariant getters take a non-const pointer.
    auto* variant = const_cast<GVariant*>(user_data);
    if (variant == nullptr || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(ss)"))) {
        g_error("the shell's web-process extension was started without its configuration");
    }
    g_variant_get(variant, "(&s&s)", &target_text, &key);
    orvix::web_process::install_page_channels(extension);
    // Without a target, the shell runs without its navigation policy.
    if (*target_text == '\0') {
        return;
    }
    auto target_url = orvix::url::Url::parse(target_text);
    if (!target_url) {
        g_error("the shell's web-process extension was given an invalid target");
    }
    // The filter lives as long as the web process.
    auto* filter = new NavigationFilter { ShellTarget { std::move(*target_url), {} }, key, extension };
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), filter);
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), filter);
}
